// The listing: its heading, one row per record (the text printf would make
// of a record with "%8lx %-8.8s %-8.8s %-11.11s %6ld %-.33s\n", made
// without printf) and its count line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"
#include "dir_entry.hpp"
#include "text_run.hpp"

// Longest row: 8 + 1 + 8 + 1 + 8 + 1 + 11 + 1 + 11 ("-2147483648") + 1 + 33 + "\n".
inline constexpr std::size_t row_max = 85;

// Room format_row needs after `out`: it stores whole words past the row's end,
// which the following row or a flush overwrites.
inline constexpr std::size_t row_room = 128;

// Writes the row of `e` at `out` and returns the end of the row.
char* format_row(char* out, const dir_entry& e);

// Longest row with From, To and Title through a table: each of their 49
// bytes shown may become up to 3 bytes.
inline constexpr std::size_t text_row_max = row_max + 2 * (8 + 8 + 33);
inline constexpr std::size_t text_row_room = text_row_max + text_run::write_slack;

// The same row with the bytes of From, To and Title written through `text`
// (charset's screen_table or ascii_table): one stored byte is one
// character, so From and To are padded to 8 characters and every column
// stays where it is.
char* format_text_row(char* out, const dir_entry& e, const charset::text_table& text);

// The heading: this, the file's name as given, then listing_heading_end.
inline constexpr char listing_heading_start[] = "\n** Directory of '";
inline constexpr char listing_heading_end[] =
    "' **\n\n"
    "  File   From     To       Date  Time    Size            Title\n"
    "-------------------------------------------------------------------------------\n";

// Room put_count_line needs.
inline constexpr std::size_t count_line_room = 64;

// Writes the closing line for `count` rows ("\n  6 entries listed.\n", the
// same words for 0 and 1) at `out`; returns the end.
char* put_count_line(char* out, std::uint64_t count);

// Room put_files_count_line needs.
inline constexpr std::size_t files_count_line_room = 96;

// Writes the closing line of several files' listings: `count` rows in
// `files` listings ("\n  12 entries listed in 2 files.\n"; "1 file"); returns
// the end.
char* put_files_count_line(char* out, std::uint64_t count, std::uint64_t files);
