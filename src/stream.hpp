// Streams a directory file's records to one of the outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "terminal.hpp"

enum class output_format {
    listing,  // heading, one row per record, count line
    json,     // JSON Lines: every field of every record
    csv,      // a header line, then every field of every record
};

enum class stream_outcome {
    done,          // opening text, every whole record and closing text written
    not_a_file,    // nothing written: the name is a directory
    read_failed,   // the records up to the failure and the closing text written
    write_failed,  // output failed; nothing more was attempted
};

struct stream_result {
    stream_outcome outcome;
    std::uint64_t records;      // whole records written
    std::size_t partial_bytes;  // a partial record at the end, not written
    int error;                  // errno of the failed read or write
};

// Writes every whole record of `in` (opened for binary reading) to `out` in
// `format`, between the format's opening and closing text; the listing's
// heading shows `name` as given. The records' text is written as `shown`
// (what `out` is) needs: as stored to a file or pipe; in UTF-8 with control
// bytes as '?' on a UTF-8 terminal; in printable ASCII and '?' (JSON: \u
// escapes) on any other terminal. With `utf8`, the listing's text is UTF-8
// wherever it goes. A partial record at the end is not written.
stream_result stream_records(std::FILE* in, std::FILE* out, output_format format, const char* name,
                             display shown, bool utf8 = false);
