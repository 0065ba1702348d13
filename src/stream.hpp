// Streams a directory file's records to one of the outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "charset.hpp"
#include "export_style.hpp"
#include "out_buffer.hpp"
#include "output_format.hpp"
#include "reader.hpp"
#include "terminal.hpp"

enum class stream_outcome {
    done,          // opening text, every whole record and closing text written
    not_a_file,    // nothing written: the name is a directory (tests/stream_file.hpp)
    read_failed,   // the records up to the failure and the closing text written
    write_failed,  // output failed; nothing more was attempted
};

struct stream_result {
    stream_outcome outcome;
    std::uint64_t records;      // whole records written
    std::size_t partial_bytes;  // a partial record at the end, not written
    int error;                  // errno of the failed read or write
};

// How the records go out.
struct output_spec {
    output_format format = output_format::listing;
    // What the text is written for: the stored bytes (a file or a pipe); a
    // person on a UTF-8 terminal, a Windows console or with --utf8 (each byte
    // as the character the page and the screen font give it); a terminal that
    // shows only ASCII (printable ASCII and '?'; JSON: \u escapes). JSON and
    // CSV are UTF-8 whatever it is.
    display shown = display::stored;
    bool console = false;  // written through the Windows console
    const charset::codepage* page = &charset::default_codepage;  // the text's code page
    export_style style;
    // --each: the CSV header is written for the first file alone, and each
    // export line begins with `prefix` (frame_file_prefix).
    bool header = true;
    const char* prefix = nullptr;
    std::size_t prefix_length = 0;
};

// Where a run's rows go: formatted straight into the output's one buffer,
// they leave through the C library's stream in large writes, which keeps
// its line-end handling (or, to a Windows console, as characters through
// the console). Its owner keeps it for the run: --each's files share it.
struct record_output {
    out_buffer buffer{sink{nullptr, nullptr}};
    std::FILE* file = nullptr;
    bool console = false;
    // The loop writes a row at buffer.next, then flushes when it ends past
    // this: one row and its prefix always fit past it.
    char* limit = nullptr;
    int error = 0;  // errno of the failed write

    // Starts writing to `f`; false when memory ran out.
    bool open(std::FILE* f, bool on_console);
    // Room past the limit for rows that each begin with a prefix of
    // `prefix_length` bytes.
    bool room_for_prefix(std::size_t prefix_length);
    bool flush();
    bool put(const char* text, std::size_t length);
    // Everything written so far out to its destination, past the C
    // library's buffer too.
    bool push();

    record_output() = default;
    record_output(const record_output&) = delete;
    record_output& operator=(const record_output&) = delete;
};

// What one record's text goes through in `spec`'s output, for `page`, made
// in `table`; false for the listing's stored bytes, which need none.
bool make_table(const output_spec& spec, const charset::codepage& page, charset::text_table& table);

// Writes one record's line at `out`; returns its end.
using row_writer = char* (*)(char* out, const dir_entry& e, const digits::decimal_count& index,
                             const charset::text_table& text, const export_style& style);

// The line writer of `spec`'s format and style. The stream itself calls
// each writer by name, so that it is inlined into the loop.
row_writer line_writer(const output_spec& spec);

// The three steps of a run: the format's opening text (the listing's
// heading showing `name` as given, the CSV header), pushed out at once for
// live input; false when the output failed.
bool stream_opening(record_output& out, const record_reader& in, std::FILE* file, const output_spec& spec,
                    const char* name);
// Then every whole record of `in`, the block first, in `page`, and the
// closing text; a partial record at the end is not written.
stream_result stream_records(record_output& out, record_reader& in, const output_spec& spec,
                             const charset::codepage& page);

