#include "csv_row.hpp"

#include "digits.hpp"
#include "ptime.hpp"
#include "text_run.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

// A double quote is doubled; every other byte is as the base table writes
// it. The text fields are always quoted, so a field's form never depends on
// what it holds.
constexpr cp437::text_table quoted(const cp437::text_table& base) {
    cp437::text_table t = base;
    t.bytes['"'] = cp437::text_of("\"\"", 2).bytes;
    t.length['"'] = 2;
    return t;
}

constexpr cp437::text_table utf8_text = quoted(cp437::utf8_table);
constexpr cp437::text_table utf8_masked_text = quoted(cp437::utf8_masked_table);
constexpr cp437::text_table ascii_text = quoted(cp437::ascii_masked_table);

static_assert(text_run::keeps_plain_bytes(utf8_text, '"', 0));
static_assert(text_run::keeps_plain_bytes(utf8_masked_text, '"', 0));
static_assert(text_run::keeps_plain_bytes(ascii_text, '"', 0));

template <std::size_t span>
char* put_field(char* out, const char* field, const cp437::text_table& text) {
    *out++ = '"';
    out = text_run::put_field<span, '"'>(out, field, text);
    *out++ = '"';
    return out;
}

}  // namespace

const cp437::text_table& csv_utf8_text = utf8_text;
const cp437::text_table& csv_utf8_masked_text = utf8_masked_text;
const cp437::text_table& csv_ascii_text = ascii_text;

[[gnu::flatten]] char* format_csv_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                                       const cp437::text_table& text) {
    out = index.put(out);
    *out++ = ',';
    out = put_decimal(out, e.file_no);
    *out++ = ',';
    out = put_field<from_bytes>(out, e.from, text);
    *out++ = ',';
    out = put_field<to_bytes>(out, e.to, text);
    *out++ = ',';
    put_iso_time(out, e.time);
    out += iso_time_length;
    *out++ = ',';
    out = put_decimal(out, e.time);
    *out++ = ',';
    out = put_decimal(out, e.size);
    *out++ = ',';
    out = put_field<title_bytes>(out, e.title, text);
    return put_literal(out, "\r\n");
}
