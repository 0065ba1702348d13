// One record as a line of CSV (RFC 4180): every field, the text as UTF-8,
// each line ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"
#include "digits.hpp"
#include "text_run.hpp"
#include "dir_entry.hpp"

// The first line: the names of the fields.
inline constexpr char csv_header[] = "record,file_no,from,to,time,unix_time,size,title\r\n";

// Longest line: every text byte a 3-byte character, the text fields quoted,
// every number at its longest.
inline constexpr std::size_t csv_row_max =
    20 + 10 + 20 + 11 + 11 + 3 * (from_bytes + to_bytes + title_bytes) + 3 * 2 + 7 + 2;

// Room format_csv_row needs after `out`: it stores whole words past the
// line's end, which the following line or a flush overwrites.
inline constexpr std::size_t csv_row_room = csv_row_max + text_run::write_slack;

// The text of the fields: each byte as `base` writes it (charset's
// utf8_table for the data, screen_table for a UTF-8 terminal, ascii_table for
// a terminal that shows only ASCII), a double quote doubled.
charset::text_table csv_text(const charset::text_table& base);

// Writes the line of `e`, the record numbered `index` from 0, at `out`, its
// text through `text` (made by csv_text); returns the end of the line.
// The record must be followed by text_run::read_slack readable bytes.
char* format_csv_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                     const charset::text_table& text);
