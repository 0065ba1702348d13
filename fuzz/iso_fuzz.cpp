// The ISO 9660 reader on any bytes after the image's 32 KiB of system
// area: volume descriptors, directory records, Joliet names, extents that
// point anywhere (back at a folder above, too), with no crash, no read out
// of bounds and no hang.
#include "archive_walk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_walk::walk(data, size, 16 * 2048, container_kind::iso);
    return 0;
}
