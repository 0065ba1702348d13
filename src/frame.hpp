// The output's frame: every piece of text around the records (headings,
// the CSV header, --each's file fields, count and total lines, the summary's
// rows, --guess's readings), written through a sink. The command line's
// stream and the page's memory both drive it, so that what each writes
// cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"
#include "export_style.hpp"
#include "guess.hpp"
#include "sink.hpp"
#include "output_format.hpp"
#include "summary.hpp"
#include "terminal.hpp"


// A buffer in plain C memory that grows to what a line needs: the room a
// line takes is computed from its parts, once, where it is made.
struct line_buffer {
    char* text = nullptr;
    std::size_t room = 0;

    // At least `n` bytes; nullptr when memory ran out.
    char* at_least(std::size_t n);

    line_buffer() = default;
    line_buffer(const line_buffer&) = delete;
    line_buffer& operator=(const line_buffer&) = delete;
    ~line_buffer();
};

// How the page of a file's text was found.
guess_state state_of(const charset::page_guess& guess, bool guessed);

// The opening text of `format`: the listing's heading with the file's name
// as it may be shown, or the CSV's header (`style`: its separator and byte
// order mark, --each's columns). JSON has none.
bool frame_opening(sink& out, output_format format, const export_style& style, const char* shown_name);

// The listing's closing line for one file, and for several.
bool frame_count(sink& out, std::uint64_t records);
bool frame_files_count(sink& out, std::uint64_t records, std::uint64_t files);

// --summary: its heading, a file's row, the totals of `files` files.
bool frame_summary_heading(sink& out, bool guessed);
bool frame_summary_row(sink& out, const file_summary& s, const charset::codepage& page, guess_state guess,
                       const char* shown_name);
bool frame_summary_total(sink& out, const file_summary& total, bool guessed, std::uint64_t files);

// What a run that found no file at all writes: the CSV's header, the
// summary's heading and totals (with --csv the per-file table's header),
// the listing's files line, JSON nothing.
bool frame_nothing_found(sink& out, output_format format, const export_style& style, bool summary, bool guessed);

// --each: the file, code page and guess fields that begin each export line, for
// `name` as given, into `buffer`; `length` gets their length, and
// `well_formed` whether the name was UTF-8. False when memory ran out.
bool frame_file_prefix(line_buffer& buffer, std::size_t& length, output_format format, const char* name,
                       const charset::codepage& page, guess_state guess, const export_style& style, display shown,
                       bool& well_formed);

// --guess: the readings of the text, best first, each with a sample that
// shows how it differs, as `shown` shows text (`json`: one object for
// scripts); `name` as it may be shown.
bool frame_readings(sink& out, const char* name, const charset::page_guess& guess,
                    const charset::page_ranking& ranking, display shown, bool json);
