/*
 * Builds the per-file table as JSON objects or CSV lines in a buffer the caller provides. Each
 * function takes the place to write at and returns the new end, so a row grows strictly left to
 * right as that pointer is passed on. Nothing here checks the room, so a row needs file_table_room
 * bytes beforehand. The JSON keys and the CSV values follow the order of file_table_fields, and a
 * change to the fields must be made in all three places.
 */
#include "file_table.hpp"

#include <cstring>

#include "csv_row.hpp"
#include "digits.hpp"
#include "json_row.hpp"
#include "ptime.hpp"
#include "put_text.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

// Text of quorl's own (a page's name, an error's words): a quote and a
// backslash escaped, a control as \u00XX.
char* put_json_text(char* out, const char* text) {
    *out++ = '"';
    for (; *text != '\0'; ++text) {
        // Unsigned, since where char is signed a byte from 0x80 up would be negative and be
        // escaped as a control.
        const auto c = static_cast<unsigned char>(*text);
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
        } else if (c < 0x20) {
            out = put_literal(out, "\\u00");
            *out++ = digits::hex_digits[c >> 4];
            *out++ = digits::hex_digits[c & 15];
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    *out++ = '"';
    return out;
}

// Quotes go around every text, so a separator or line break inside stays within the field, and an
// empty text gives two quotes.
char* put_csv_text(char* out, const char* text) {
    *out++ = '"';
    for (; *text != '\0'; ++text) {
        if (*text == '"') *out++ = '"';
        *out++ = *text;
    }
    *out++ = '"';
    return out;
}

// A time as ISO UTC, or nothing for a file with no records.
char* put_time(char* out, const file_row& row, std::int32_t t) {
    // Without this test the default stamp 0 would show as the start of 1970.
    if (row.records == 0) return out;
    put_iso_time(out, t);
    return out + iso_time_length;
}

}  // namespace

char* put_file_table_header(char* out, output_format format, const export_style& style) {
    if (format != output_format::csv) return out;
    if (style.bom) out = put_literal(out, "\xef\xbb\xbf");
    for (std::size_t i = 0; i < file_table_field_count; ++i) {
        if (i != 0) *out++ = style.separator;
        out = put_text(out, file_table_fields[i]);
    }
    return put_literal(out, "\r\n");
}

char* put_file_table_row(char* out, const file_row& row, output_format format, const export_style& style,
                         display shown, bool& well_formed) {
    if (format == output_format::json) {
        out = put_literal(out, "{\"file\":\"");
        out = put_json_name(out, row.name, row.name_length, shown == display::ascii, well_formed);
        // The inner call runs first: it closes the name's quotes and writes the key, and the
        // number follows from there.
        out = put_decimal(put_literal(out, "\",\"bytes\":"), row.bytes);
        out = put_decimal(put_literal(out, ",\"records\":"), row.records);
        out = put_decimal(put_literal(out, ",\"tail_bytes\":"), row.tail_bytes);
        // A file with no records has no dates: null, so that readers type
        // the columns as times, not text.
        if (row.records == 0) {
            out = put_literal(out, ",\"first\":null,\"last\":null");
        } else {
            out = put_time(put_literal(out, ",\"first\":\""), row, row.first);
            out = put_literal(put_time(put_literal(out, "\",\"last\":\""), row, row.last), "\"");
        }
        out = put_json_text(put_literal(out, ",\"codepage\":"), row.page);
        out = put_json_text(put_literal(out, ",\"guess\":"), row.guess);
        out = put_decimal(put_literal(out, ",\"letters\":"), row.letters);
        out = put_json_text(put_literal(out, ",\"error\":"), row.error);
        return put_literal(out, "}\n");
    }
    const char sep = style.separator;
    out = put_csv_name(out, row.name, row.name_length, style, shown, well_formed);
    *out++ = sep;
    // put_decimal may store up to 8 bytes past the number's end; what is written next covers them,
    // so the fields cannot be filled in out of order.
    out = put_decimal(out, row.bytes);
    *out++ = sep;
    out = put_decimal(out, row.records);
    *out++ = sep;
    out = put_decimal(out, row.tail_bytes);
    *out++ = sep;
    // With commas, a file that could not be read gives ,0,0,0,,,"","",0, between its name and its
    // error: both dates stay empty and unquoted.
    out = put_time(out, row, row.first);
    *out++ = sep;
    out = put_time(out, row, row.last);
    *out++ = sep;
    out = put_csv_text(out, row.page);
    *out++ = sep;
    out = put_csv_text(out, row.guess);
    *out++ = sep;
    out = put_decimal(out, row.letters);
    *out++ = sep;
    out = put_csv_text(out, row.error);
    return put_literal(out, "\r\n");
}
