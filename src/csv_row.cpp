#include "csv_row.hpp"

#include "cp437.hpp"
#include "digits.hpp"
#include "ptime.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

// A double quote is doubled; every other byte is its character. The text
// fields are always quoted, so a field's form never depends on what it holds.
constexpr cp437::text_table csv_text = cp437::make_text_table(
    [](unsigned char b) { return b == '"' ? cp437::text_of("\"\"", 2) : cp437::utf8(b); });

char* put_field(char* out, const char* field, std::size_t span) {
    *out++ = '"';
    out = cp437::put_text(out, reinterpret_cast<const unsigned char*>(field), text_length(field, span),
                          csv_text);
    *out++ = '"';
    return out;
}

}  // namespace

char* format_csv_row(char* out, const dir_entry& e, std::uint64_t index) {
    out = put_decimal(out, index);
    *out++ = ',';
    out = put_decimal(out, e.file_no);
    *out++ = ',';
    out = put_field(out, e.from, from_bytes);
    *out++ = ',';
    out = put_field(out, e.to, to_bytes);
    *out++ = ',';
    put_iso_time(out, e.time);
    out += iso_time_length;
    *out++ = ',';
    out = put_decimal(out, e.time);
    *out++ = ',';
    out = put_decimal(out, e.size);
    *out++ = ',';
    out = put_field(out, e.title, title_bytes);
    return put_literal(out, "\r\n");
}
