/*
 * Writes records and file names as JSON text at a pointer that moves along, returning the new end
 * each time. Record text goes through a table built once per page by json_text, which settles the
 * escaping of each byte beforehand, so the row writer only strings together keys, numbers and
 * table text. File names are UTF-8 rather than page bytes and are walked character by character in
 * put_json_name, which shares the escapes of ASCII characters with the table. Nothing here checks
 * for room: the caller reserves it by the header's constants.
 */
#include "json_row.hpp"

#include "digits.hpp"
#include "hex.hpp"
#include "ptime.hpp"
#include "text_run.hpp"
#include "file_name.hpp"
#include "utf8.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

using digits::hex_digits;

// JSON's own escapes where it has them, \u00XX for the other control
// characters and for DEL, so that no control byte is ever written raw.
constexpr charset::byte_text json_escape(unsigned char b) {
    switch (b) {
    case '"': return charset::text_of("\\\"", 2);
    case '\\': return charset::text_of("\\\\", 2);
    case '\b': return charset::text_of("\\b", 2);
    case '\t': return charset::text_of("\\t", 2);
    case '\n': return charset::text_of("\\n", 2);
    case '\f': return charset::text_of("\\f", 2);
    case '\r': return charset::text_of("\\r", 2);
    default: break;
    }
    const char text[] = {'\\', 'u', '0', '0', hex_digits[b >> 4], hex_digits[b & 15]};
    return charset::text_of(text, 6);
}

constexpr bool needs_escape(unsigned char b) { return b < 0x20 || b == 0x7f || b == '"' || b == '\\'; }

template <std::size_t span>
char* put_string(char* out, const char* field, const charset::text_table& text) {
    // The quote and the backslash are printable, unlike the other bytes JSON escapes, so they are
    // named here as bytes that need the table.
    return text_run::put_field<span, '"', '\\'>(out, field, text);
}

}  // namespace

charset::text_table json_text(const charset::codepage& p, bool ascii) {
    return charset::make_text_table([&p, ascii](unsigned char b) {
        // Tested on the byte before the page is consulted, so a control byte is escaped whatever
        // character the page gives it.
        if (needs_escape(b)) return json_escape(b);
        const char16_t c = charset::character(p, b);
        if (!ascii || b < 0x80) return charset::utf8(c);
        const char text[] = {'\\', 'u', hex_digits[c >> 12], hex_digits[c >> 8 & 15], hex_digits[c >> 4 & 15],
                             hex_digits[c & 15]};
        return charset::text_of(text, 6);
    });
}

namespace {

// The text table must come from json_text, as the strings are not escaped again here. Each literal
// closes the string before it and opens the next one, so fields can't be moved without their
// quotes.
template <bool raw>
inline char* json_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                      const charset::text_table& text) {
    out = put_literal(out, "{\"record\":");
    out = index.put(out);
    out = put_literal(out, ",\"file_no\":");
    out = put_decimal(out, e.file_no);
    out = put_literal(out, ",\"from\":\"");
    out = put_string<from_bytes>(out, e.from, text);
    out = put_literal(out, "\",\"to\":\"");
    out = put_string<to_bytes>(out, e.to, text);
    out = put_literal(out, "\",\"time\":\"");
    put_iso_time(out, e.time);
    // The time has a fixed length, so the end is found by adding it.
    out += iso_time_length;
    out = put_literal(out, "\",\"unix_time\":");
    out = put_decimal(out, e.time);
    out = put_literal(out, ",\"size\":");
    out = put_decimal(out, e.size);
    out = put_literal(out, ",\"title\":\"");
    out = put_string<title_bytes>(out, e.title, text);
    if constexpr (raw) {
        out = put_literal(out, "\",\"raw\":\"");
        // With SSE2 this works in blocks of 16: for 114 bytes it reads 128, 14 past the record,
        // and writes 256 digits, 28 past the 228 that count. The literal below must come after it,
        // to overwrite the first of those.
        out = hex::put_bytes<dir_entry_bytes>(out, record_bytes(e));
    }
    return put_literal(out, "\"}\n");
}

}  // namespace

// One function for each form, each with everything inlined: --raw costs
// nothing when not given.
[[gnu::flatten]] char* format_json_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                                       const charset::text_table& text, const export_style&) {
    return json_row<false>(out, e, index, text);
}

[[gnu::flatten]] char* format_json_row_raw(char* out, const dir_entry& e, const digits::decimal_count& index,
                                           const charset::text_table& text, const export_style&) {
    return json_row<true>(out, e, index, text);
}

namespace {

// Writes one UTF-16 unit: bits above the low 16 are masked off, so a character from U+10000 up has
// to be split into surrogates before it gets here.
char* put_u_escape(char* out, char32_t c) {
    const char text[] = {'\\', 'u', hex_digits[c >> 12 & 15], hex_digits[c >> 8 & 15], hex_digits[c >> 4 & 15],
                         hex_digits[c & 15]};
    for (char t : text) *out++ = t;
    return out;
}

}  // namespace

// Both callbacks append through the same `out`, so good characters and bad bytes come out in the
// order of the name.
char* put_json_name(char* out, const char* name, std::size_t n, bool ascii, bool& well_formed) {
    auto escaped = [&](unsigned char b) {
        char bytes[5];
        put_name_byte(bytes, b);
        if (ascii) {
            // The escape replaces the first three of the five bytes and the last two are kept, so
            // a bad byte takes 8 bytes here and 5 otherwise, within the 12 a byte that
            // json_file_room allows.
            out = put_u_escape(out, 0xfffd);
            *out++ = bytes[3];
            *out++ = bytes[4];
        } else {
            for (char x : bytes) *out++ = x;
        }
    };
    well_formed = each_name_character(reinterpret_cast<const unsigned char*>(name), n,
                                      [&](char32_t c, const unsigned char* p, std::size_t length) {
        if (c < 0x80 && needs_escape(static_cast<unsigned char>(c))) {
            const charset::byte_text t = json_escape(static_cast<unsigned char>(c));
            // The escape is packed into an integer with its first character in the lowest byte, so
            // shifting by 8 more each time yields it in order.
            for (std::uint64_t i = 0; i < t.length; ++i) *out++ = static_cast<char>(t.bytes >> (8 * i));
        } else if ((c >= 0x80 && c < 0xa0) || is_bidi_control(c) || (ascii && c >= 0x80)) {
            if (c >= 0x10000) {
                out = put_u_escape(out, 0xd800 + ((c - 0x10000) >> 10));
                c = 0xdc00 + ((c - 0x10000) & 0x3ff);
            }
            out = put_u_escape(out, c);
        } else {
            for (std::size_t i = 0; i < length; ++i) *out++ = static_cast<char>(p[i]);
        }
    }, escaped);
    return out;
}

char* put_json_file_fields(char* out, const char* name, std::size_t n, const char* page, const char* guess,
                           bool ascii, bool& well_formed) {
    out = put_json_name(put_literal(out, "{\"file\":\""), name, n, ascii, well_formed);
    out = put_literal(out, "\",\"codepage\":\"");
    // The page and the guess are copied as they stand up to their NUL, so neither may hold a
    // character that JSON escapes.
    for (; *page != '\0'; ++page) *out++ = *page;
    out = put_literal(out, "\",\"guess\":\"");
    for (; *guess != '\0'; ++guess) *out++ = *guess;
    return put_literal(out, "\",");
}
