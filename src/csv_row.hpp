// One record as a line of CSV (RFC 4180): every field, the text as UTF-8,
// each line ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"
#include "digits.hpp"
#include "export_style.hpp"
#include "text_run.hpp"
#include "dir_entry.hpp"
#include "terminal.hpp"

// Room put_csv_header needs.
inline constexpr std::size_t csv_header_room = 112;

// Writes the first line, the names of the fields, at `out` as `style` asks:
// "file,codepage,guess," with style.files, then
// "record,file_no,from,to,time,unix_time,size,title" and ",raw", with the
// byte order mark before it; returns the end.
char* put_csv_header(char* out, const export_style& style);

// Longest line: every text byte a 3-byte character, the text fields quoted
// and each with a ' before it, every number at its longest, the raw record.
inline constexpr std::size_t csv_row_max =
    20 + 10 + 20 + 11 + 11 + 3 * (from_bytes + to_bytes + title_bytes) + 3 * 3 + 8 + 2 + 2 * dir_entry_bytes;

// Room format_csv_row needs after `out`: it stores whole words past the
// line's end, which the following line or a flush overwrites.
inline constexpr std::size_t csv_row_room = csv_row_max + text_run::write_slack;

// The text of the fields: each byte as `base` writes it (charset's
// utf8_table for the data, screen_table for a UTF-8 terminal, ascii_table for
// a terminal that shows only ASCII), a double quote doubled.
charset::text_table csv_text(const charset::text_table& base);

// Writes the line of `e`, the record numbered `index` from 0, at `out`, its
// text through `text` (made by csv_text), the fields separated by
// style.separator; returns the end of the line. The record must be followed
// by text_run::read_slack readable bytes.
char* format_csv_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                     const charset::text_table& text, const export_style& style = {});
// The same with a ' before text a spreadsheet would evaluate
// (--escape-formulas), with the field "raw" last (--raw), or both. Each form
// is a function of its own, so that the options not given cost nothing.
char* format_csv_row_escaped(char* out, const dir_entry& e, const digits::decimal_count& index,
                             const charset::text_table& text, const export_style& style);
char* format_csv_row_raw(char* out, const dir_entry& e, const digits::decimal_count& index,
                         const charset::text_table& text, const export_style& style);
char* format_csv_row_escaped_raw(char* out, const dir_entry& e, const digits::decimal_count& index,
                                 const charset::text_table& text, const export_style& style);

// With --each, each line begins with the file it came from, the page its
// text was read in and how that page was found (`guess`: given, sure,
// unsure or ascii), quoted as the text fields are, each followed by
// style.separator: the n bytes of `name` by the rule of file_name.hpp
// (on a terminal, which is shown the name rather than given it, controls
// and each byte that is not UTF-8 as '?', and on one that shows only ASCII
// every character beyond it too), a ' first with style.escape_formulas
// where a text field would get one. At most csv_file_room(n) bytes;
// returns the end, and in `well_formed` whether the name was UTF-8.
inline constexpr std::size_t csv_file_room(std::size_t n) { return 6 * n + 96; }
char* put_csv_file_fields(char* out, const char* name, std::size_t n, const char* page, const char* guess,
                          const export_style& style, display shown, bool& well_formed);

// The name alone as put_csv_file_fields writes it, quoted, with no
// separator after it.
char* put_csv_name(char* out, const char* name, std::size_t n, const export_style& style, display shown,
                   bool& well_formed);
