// Streams a directory file's records to one of the outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "charset.hpp"
#include "guess.hpp"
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

// What the exports write beyond their fields, and CSV's form.
struct export_style {
    char separator = ',';          // CSV: between fields
    bool bom = false;              // CSV: EF BB BF before the header
    bool escape_formulas = false;  // CSV: a ' before a text field a spreadsheet would evaluate
    bool raw = false;              // both: the whole record as hexadecimal, last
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
    // --codepage auto: the page is guessed from the first block of records
    // (read whole first, also from live input), and `told` hears the guess
    // before anything is written.
    bool guess_page = false;
    void (*told)(const charset::page_guess& guess, const void* context) = nullptr;
    const void* context = nullptr;
    export_style style;
};

// Writes every whole record of `in` (opened for binary reading) to `out` as
// `spec` says, between the format's opening and closing text; the listing's
// heading shows `name` as given. A partial record at the end is not written.
stream_result stream_records(std::FILE* in, std::FILE* out, const output_spec& spec, const char* name);
