// The ZIP reader on any bytes: its end record, Zip64 records, central and
// local headers, stored and deflated entries and archives within, with no
// crash, no read out of bounds and no hang.
#include "archive_walk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_walk::walk(data, size, 0, container_kind::zip);
    return 0;
}
