// One record as a line of CSV (RFC 4180): every field, the text as UTF-8,
// each line ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dir_entry.hpp"

// The first line: the names of the fields.
inline constexpr char csv_header[] = "record,file_no,from,to,time,unix_time,size,title\r\n";

// Longest line: every text byte a 3-byte character, the text fields quoted,
// every number at its longest.
inline constexpr std::size_t csv_row_max =
    20 + 10 + 20 + 11 + 11 + 3 * (from_bytes + to_bytes + title_bytes) + 3 * 2 + 7 + 2;

// Room format_csv_row needs after `out`: it stores whole words past the
// line's end, which the following line or a flush overwrites.
inline constexpr std::size_t csv_row_room = csv_row_max + 16;

// Writes the line of `e`, the record numbered `index` from 0, at `out`;
// returns the end of the line.
char* format_csv_row(char* out, const dir_entry& e, std::uint64_t index);
