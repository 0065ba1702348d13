// One file's whole output from one stream to another, as a run makes it,
// for the tests, the fuzzers and the benchmark that drive the stream
// without a run around it.
#pragma once

#include <cstdio>

#include "stream.hpp"

// All of it for `in` (opened for binary reading), in spec.page.
inline stream_result stream_records(std::FILE* in_file, std::FILE* out_file, const output_spec& spec,
                                    const char* name) {
    record_reader in(in_file);
    // Opening a directory succeeds on some systems: to the user that is a
    // file that cannot be opened, as elsewhere.
    if (in.directory) return stream_result{stream_outcome::not_a_file, 0, 0, 0};
    record_output out;
    stream_opening(out, in, out_file, spec, name);
    return stream_records(out, in, spec, *spec.page);
}
