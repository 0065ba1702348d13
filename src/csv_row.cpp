#include "csv_row.hpp"

#include "digits.hpp"
#include "ptime.hpp"
#include "text_run.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

template <std::size_t span>
char* put_field(char* out, const char* field, const charset::text_table& text) {
    *out++ = '"';
    out = text_run::put_field<span, '"'>(out, field, text);
    *out++ = '"';
    return out;
}

}  // namespace

// The text fields are always quoted, so a field's form never depends on
// what it holds.
charset::text_table csv_text(const charset::text_table& base) {
    charset::text_table t = base;
    t.bytes['"'] = charset::text_of("\"\"", 2).bytes;
    t.length['"'] = 2;
    return t;
}

[[gnu::flatten]] char* format_csv_row(char* out, const dir_entry& e, const digits::decimal_count& index,
                                       const charset::text_table& text) {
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
