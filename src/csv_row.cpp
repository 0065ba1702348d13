/*
 * Writes the CSV export as text: a header line, then rows made of optional file fields followed by
 * one directory entry. The writers put their text at `out` and return its new end, so calls chain;
 * none checks the room left, which the caller must provide. Text fields of an entry go through a
 * table from csv_text, which doubles quotes, while file names are decoded character by character
 * in put_csv_name. The column order is fixed separately in the header and in the row code, and the
 * two must be changed together.
 */
#include "csv_row.hpp"

#include <cstring>
#include <initializer_list>

#include "digits.hpp"
#include "hex.hpp"
#include "ptime.hpp"
#include "text_run.hpp"
#include "file_name.hpp"
#include "utf8.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

// What a spreadsheet takes as the start of a formula (OWASP's list).
constexpr bool starts_formula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

template <std::size_t span, bool escape_formulas>
char* put_field(char* out, const char* field, const charset::text_table& text) {
    *out++ = '"';
    // A ' first makes a spreadsheet show the text as text.
    if constexpr (escape_formulas) {
        // Tests the stored byte, before the table turns it into text. The ' goes inside the
        // quotes, so "=A1" is written as "'=A1".
        if (starts_formula(field[0])) *out++ = '\'';
    }
    out = text_run::put_field<span, '"'>(out, field, text);
    *out++ = '"';
    return out;
}

}  // namespace

// The text fields are always quoted, so a field's form never depends on
// what it holds.
charset::text_table csv_text(const charset::text_table& base) {
    // Works on a copy, so `base` keeps its single quote for other outputs. Bytes and length must
    // change together: the length decides how far the output advances, and with 1 the second quote
    // would be overwritten.
    charset::text_table t = base;
    t.bytes['"'] = charset::text_of("\"\"", 2).bytes;
    t.length['"'] = 2;
    return t;
}

char* put_csv_header(char* out, const export_style& style) {
    if (style.bom) out = put_literal(out, "\xef\xbb\xbf");
    // These three columns match what put_csv_file_fields writes before a row. Each ends with a
    // separator because "record" always follows.
    if (style.files) {
        out = put_literal(out, "file");
        *out++ = style.separator;
        out = put_literal(out, "codepage");
        *out++ = style.separator;
        out = put_literal(out, "guess");
        *out++ = style.separator;
    }
    const char* const names[] = {"record", "file_no", "from", "to", "time", "unix_time", "size", "title", "raw"};
    // "raw" stands last in the list, so leaving it out only takes a smaller count.
    const std::size_t count = style.raw ? 9 : 8;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) *out++ = style.separator;
        const std::size_t n = std::strlen(names[i]);
        std::memcpy(out, names[i], n);
        out += n;
    }
    return put_literal(out, "\r\n");
}

namespace {

// Of `style`, only the separator is read here. The two template flags decide escaping and the raw
// column, so the caller must pick the form that agrees with style.raw, or rows would have a column
// more or less than the header.
template <bool escape_formulas, bool raw>
inline char* csv_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                     const charset::text_table& text, const export_style& style) {
    const char sep = style.separator;
    out = index.put(out);
    *out++ = sep;
    out = put_decimal(out, e.file_no);
    *out++ = sep;
    out = put_field<from_bytes, escape_formulas>(out, e.from, text);
    *out++ = sep;
    out = put_field<to_bytes, escape_formulas>(out, e.to, text);
    *out++ = sep;
    // The time is written twice, as fixed-length ISO text and as the stored number. `out` is moved
    // on by hand over the first.
    put_iso_time(out, e.time);
    out += iso_time_length;
    *out++ = sep;
    out = put_decimal(out, e.time);
    *out++ = sep;
    out = put_decimal(out, e.size);
    *out++ = sep;
    out = put_field<title_bytes, escape_formulas>(out, e.title, text);
    if constexpr (raw) {
        *out++ = sep;
        out = hex::put_bytes<dir_entry_bytes>(out, record_bytes(e));
    }
    return put_literal(out, "\r\n");
}

}  // namespace

// One function for each form, each with everything inlined: the options not
// given cost nothing.
[[gnu::flatten]] char* format_csv_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                                       const charset::text_table& text, const export_style& style) {
    return csv_row<false, false>(out, e, index, text, style);
}

[[gnu::flatten]] char* format_csv_row_escaped(char* out, const dir_entry& e, const digits::decimal_count& index,
                                               const charset::text_table& text, const export_style& style) {
    return csv_row<true, false>(out, e, index, text, style);
}

[[gnu::flatten]] char* format_csv_row_raw(char* out, const dir_entry& e, const digits::decimal_count& index,
                                           const charset::text_table& text, const export_style& style) {
    return csv_row<false, true>(out, e, index, text, style);
}

[[gnu::flatten]] char* format_csv_row_escaped_raw(char* out, const dir_entry& e, const digits::decimal_count& index,
                                                   const charset::text_table& text, const export_style& style) {
    return csv_row<true, true>(out, e, index, text, style);
}

// A name is not a fixed-size field, so it has its own writer. `well_formed` receives the result of
// each_name_character. With display::stored the characters are kept, apart from doubled quotes;
// the other modes replace control and bidi characters with '?', and display::ascii also everything
// from 0x80 up.
char* put_csv_name(char* out, const char* name, std::size_t n, const export_style& style, display shown,
                   bool& well_formed) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    *out++ = '"';
    // The length is tested first, so an empty name is never read and comes out as "".
    if (style.escape_formulas && n != 0 && starts_formula(name[0])) *out++ = '\'';
    auto escaped = [&](unsigned char b) {
        if (shown != display::stored) {
            *out++ = '?';  // a terminal is shown the name, not given it
        } else {
            out = put_name_byte(out, b);
        }
    };
    // The replacement is made once per character, not per byte: with display::ascii, "é" (two
    // bytes in UTF-8) becomes a single '?'.
    well_formed = each_name_character(p, n, [&](char32_t c, const unsigned char* at, std::size_t length) {
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0) || is_bidi_control(c);
        if (c == '"') {
            *out++ = '"';
            *out++ = '"';
        } else if (shown != display::stored && (control || (shown == display::ascii && c >= 0x80))) {
            *out++ = '?';
        } else {
            for (std::size_t i = 0; i < length; ++i) *out++ = static_cast<char>(at[i]);
        }
    }, escaped);
    *out++ = '"';
    return out;
}

char* put_csv_file_fields(char* out, const char* name, std::size_t n, const char* page, const char* guess,
                          const export_style& style, display shown, bool& well_formed) {
    out = put_csv_name(out, name, n, style, shown, well_formed);
    *out++ = style.separator;
    // Both texts are copied as they are, with no doubling of quotes, so they must not contain one.
    // The separator after the last field lets the row's record number follow directly.
    for (const char* field : {page, guess}) {
        *out++ = '"';
        for (; *field != '\0'; ++field) *out++ = *field;
        *out++ = '"';
        *out++ = style.separator;
    }
    return out;
}
