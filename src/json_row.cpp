#include "json_row.hpp"

#include "cp437.hpp"
#include "digits.hpp"
#include "ptime.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

// JSON's own escapes where it has them, \u00XX for the other control
// characters and for DEL, so that no control byte is ever written raw.
constexpr cp437::text_table json_text = cp437::make_text_table([](unsigned char b) {
    constexpr char hex[] = "0123456789abcdef";
    switch (b) {
    case '"': return cp437::text_of("\\\"", 2);
    case '\\': return cp437::text_of("\\\\", 2);
    case '\b': return cp437::text_of("\\b", 2);
    case '\t': return cp437::text_of("\\t", 2);
    case '\n': return cp437::text_of("\\n", 2);
    case '\f': return cp437::text_of("\\f", 2);
    case '\r': return cp437::text_of("\\r", 2);
    default: break;
    }
    if (b < 0x20 || b == 0x7f) {
        const char text[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
        return cp437::text_of(text, 6);
    }
    return cp437::utf8(b);
});

char* put_string(char* out, const char* field, std::size_t span) {
    return cp437::put_text(out, reinterpret_cast<const unsigned char*>(field),
                           text_length(field, span), json_text);
}

}  // namespace

char* format_json_row(char* out, const dir_entry& e, std::uint64_t index) {
    out = put_literal(out, "{\"record\":");
    out = put_decimal(out, index);
    out = put_literal(out, ",\"file_no\":");
    out = put_decimal(out, e.file_no);
    out = put_literal(out, ",\"from\":\"");
    out = put_string(out, e.from, from_bytes);
    out = put_literal(out, "\",\"to\":\"");
    out = put_string(out, e.to, to_bytes);
    out = put_literal(out, "\",\"time\":\"");
    put_iso_time(out, e.time);
    out += iso_time_length;
    out = put_literal(out, "\",\"unix_time\":");
    out = put_decimal(out, e.time);
    out = put_literal(out, ",\"size\":");
    out = put_decimal(out, e.size);
    out = put_literal(out, ",\"title\":\"");
    out = put_string(out, e.title, title_bytes);
    return put_literal(out, "\"}\n");
}
