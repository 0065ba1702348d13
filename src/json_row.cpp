#include "json_row.hpp"

#include "digits.hpp"
#include "ptime.hpp"
#include "text_run.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

constexpr char hex[] = "0123456789abcdef";

// JSON's own escapes where it has them, \u00XX for the other control
// characters and for DEL, so that no control byte is ever written raw.
constexpr cp437::byte_text json_escape(unsigned char b) {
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
    const char text[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
    return cp437::text_of(text, 6);
}

constexpr bool needs_escape(unsigned char b) { return b < 0x20 || b == 0x7f || b == '"' || b == '\\'; }

constexpr cp437::text_table utf8_text = cp437::make_text_table(
    [](unsigned char b) { return needs_escape(b) ? json_escape(b) : cp437::utf8(b); });

constexpr cp437::text_table ascii_text = cp437::make_text_table([](unsigned char b) {
    if (needs_escape(b)) return json_escape(b);
    if (b < 0x80) return cp437::utf8(b);
    const char16_t c = cp437::upper_half[b - 0x80u];
    const char text[] = {'\\', 'u', hex[c >> 12], hex[c >> 8 & 15], hex[c >> 4 & 15], hex[c & 15]};
    return cp437::text_of(text, 6);
});

static_assert(text_run::keeps_plain_bytes(utf8_text, '"', '\\'));
static_assert(text_run::keeps_plain_bytes(ascii_text, '"', '\\'));

template <std::size_t span>
char* put_string(char* out, const char* field, const cp437::text_table& text) {
    return text_run::put_field<span, '"', '\\'>(out, field, text);
}

}  // namespace

const cp437::text_table& json_utf8_text = utf8_text;
const cp437::text_table& json_ascii_text = ascii_text;

[[gnu::flatten]] char* format_json_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                                       const cp437::text_table& text) {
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
    out += iso_time_length;
    out = put_literal(out, "\",\"unix_time\":");
    out = put_decimal(out, e.time);
    out = put_literal(out, ",\"size\":");
    out = put_decimal(out, e.size);
    out = put_literal(out, ",\"title\":\"");
    out = put_string<title_bytes>(out, e.title, text);
    return put_literal(out, "\"}\n");
}
