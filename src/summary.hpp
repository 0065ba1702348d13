// --summary: a line for each file (its records, the first and last date of
// their time stamps, the page its text was read in) and the totals, as a
// plain table aligned in columns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader.hpp"

struct file_summary {
    std::uint64_t records = 0;
    std::int32_t first = INT32_MAX;  // the earliest time stamp, when there are records
    std::int32_t last = INT32_MIN;   // the latest

    void add(const file_summary& s);
};

// Reads every whole record of `in`, the block first, into `s`; text the
// guess did not see is watched as the listing watches it. A partial record
// at the end is not counted; in.error tells a failed read.
void summarise_records(record_reader& in, file_summary& s);

// Room a line needs besides the name.
inline constexpr std::size_t summary_room = 128;

// The heading; `guessed` (--codepage auto) adds the column that says how
// sure each guess is.
char* put_summary_heading(char* out, bool guessed);

// A file's line: its counts, the page's name, with `guessed` how sure
// (`sure` or not; `ascii`: no text beyond ASCII, read alike in every page),
// and its name as it may be shown.
enum class guess_state { given, sure, unsure, ascii };
// The word for `guess` in the exports' guess field: "given", "sure",
// "unsure" or "ascii".
const char* guess_word(guess_state guess);
char* put_summary_row(char* out, const file_summary& s, const char* page, guess_state guess, const char* name);

// The totals of `files` files.
char* put_summary_total(char* out, const file_summary& total, bool guessed, std::uint64_t files);
