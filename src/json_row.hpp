// One record as a line of JSON Lines: every field, the text as UTF-8 or, for
// a terminal that shows only ASCII, as \u escapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"
#include "digits.hpp"
#include "export_style.hpp"
#include "text_run.hpp"
#include "dir_entry.hpp"

// Longest line: every text byte escaped as \uXXXX (6 bytes) and every number
// at its longest, with the keys and punctuation, and the raw record.
inline constexpr std::size_t json_row_max =
    110 + 20 + 10 + 20 + 11 + 11 + 6 * (from_bytes + to_bytes + title_bytes) + 10 + 2 * dir_entry_bytes;

// Room format_json_row needs after `out`: it stores whole words past the
// line's end, which the following line or a flush overwrites.
inline constexpr std::size_t json_row_room = json_row_max + text_run::write_slack;

// The text of the strings on page p: each byte as its character in UTF-8,
// or, with `ascii`, each character beyond ASCII as its escape \uXXXX; the
// same JSON strings either way. Control bytes are always escaped.
charset::text_table json_text(const charset::codepage& p, bool ascii = false);

// Writes the line of `e`, the record numbered `index` from 0, at `out`, its
// text through `text` (made by json_text); returns the end of the line. The
// record must be followed by text_run::read_slack readable bytes.
char* format_json_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                      const charset::text_table& text, const export_style& style = {});
// The same with the field "raw" last (--raw): a function of its own, so that
// --raw costs nothing when not given.
char* format_json_row_raw(char* out, const dir_entry& e, const digits::decimal_count& index,
                          const charset::text_table& text, const export_style& style);

// With --each, each line begins with the file it came from, the page its
// text was read in and how that page was found (`guess`: given, sure,
// unsure or ascii): `{"file":"NAME","codepage":"PAGE","guess":"GUESS",` at
// `out`, the n bytes of `name` by the rule of file_name.hpp, and with
// `ascii` every character beyond ASCII as its escape. Controls, C1 controls
// and the bidirectional controls are always escaped. At most
// json_file_room(n) bytes; returns the end, and in `well_formed` whether
// the name was UTF-8. It ends in ",": the stream writes it over the "{"
// that starts the row.
inline constexpr std::size_t json_file_room(std::size_t n) { return 12 * n + 96; }
char* put_json_file_fields(char* out, const char* name, std::size_t n, const char* page, const char* guess,
                           bool ascii, bool& well_formed);

// The name alone, its characters as put_json_file_fields writes them, with
// no quotes around them.
char* put_json_name(char* out, const char* name, std::size_t n, bool ascii, bool& well_formed);
