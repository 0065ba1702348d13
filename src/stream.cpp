#include "stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "write_text.hpp"
#include "csv_row.hpp"
#include "digits.hpp"
#include "dir_entry.hpp"
#include "frame.hpp"
#include "json_row.hpp"
#include "listing.hpp"
#include "text_run.hpp"

namespace {

constexpr std::size_t out_capacity = 64 * 1024;
constexpr std::size_t room = std::max({row_room, text_row_room, json_row_room, csv_row_room});

char* listing_row(char* out, const dir_entry& e, const digits::decimal_count&, const charset::text_table&,
                  const export_style&) {
    return format_row(out, e);
}

char* listing_text_row(char* out, const dir_entry& e, const digits::decimal_count&, const charset::text_table& text,
                       const export_style&) {
    return format_text_row(out, e, text);
}

// Each line's file and page (--each), when the stream has them.
struct line_prefix {
    const char* text;
    std::size_t length;
    std::size_t under;  // the bytes of the row it is written over: JSON's "{"
};

// The one loop every output shares: each whole record of each block to the
// output's row writer, its text through `text`, with `prefix` before each
// line when `prefixed`. Returns false when the output failed.
using output = record_output;

template <row_writer write_row, bool numbered, bool prefixed>
[[gnu::always_inline]] inline bool record_loop(record_reader& in, output& out, std::uint64_t& records,
                                               const charset::text_table& text, const export_style& style,
                                               const line_prefix& prefix) {
    digits::decimal_count index(records);
    for (;;) {
        const std::size_t whole = in.have / dir_entry_bytes;
        if (in.watch_from != 0) in.watch(records + 1, whole);
        const unsigned char* record = in.block;
        for (std::size_t i = 0; i < whole; ++i, record += dir_entry_bytes) {
            if constexpr (prefixed) {
                // The row first, then the prefix before it: the row writer
                // stores whole words past its end, never before its start.
                char* end = write_row(out.buffer.next + prefix.length - prefix.under, decode_dir_entry(record),
                                      index, text, style);
                std::memcpy(out.buffer.next, prefix.text, prefix.length);
                out.buffer.next = end;
            } else {
                out.buffer.next = write_row(out.buffer.next, decode_dir_entry(record), index, text, style);
            }
            if constexpr (numbered) index.next();  // the listing shows no number
            if (out.buffer.next > out.limit && !out.flush()) return false;
        }
        if (out.error != 0) return false;
        records += whole;
        if (!in.more) return true;
        // Live input may keep quorl waiting: what is listed so far shows now.
        if (in.live && !out.push()) return false;
        in.read();
    }
}

// The listing's loops, each with its row writer inlined.
template <row_writer write_row, bool numbered, bool prefixed = false>
[[gnu::noinline]]
bool write_records(record_reader& in, output& out, std::uint64_t& records, const charset::text_table& text,
                   const export_style& style) {
    return record_loop<write_row, numbered, false>(in, out, records, text, style, line_prefix{nullptr, 0, 0});
}

// The exports' loops: each row writer has two, with and without --each's
// prefix, and is inlined into both only when asked.
template <row_writer write_row, bool numbered, bool prefixed = false>
[[gnu::noinline, gnu::flatten]]
bool write_export_records(record_reader& in, output& out, std::uint64_t& records, const charset::text_table& text,
                          const export_style& style, const line_prefix& prefix = {nullptr, 0, 0}) {
    return record_loop<write_row, numbered, prefixed>(in, out, records, text, style, prefix);
}

template <bool prefixed>
bool write_csv(record_reader& in, output& out, std::uint64_t& records, const charset::text_table& text,
               const export_style& style, const line_prefix& prefix) {
    if (style.escape_formulas) {
        return style.raw ? write_export_records<format_csv_row_escaped_raw, true, prefixed>(in, out, records, text, style, prefix)
                         : write_export_records<format_csv_row_escaped, true, prefixed>(in, out, records, text, style, prefix);
    }
    return style.raw ? write_export_records<format_csv_row_raw, true, prefixed>(in, out, records, text, style, prefix)
                     : write_export_records<format_csv_row, true, prefixed>(in, out, records, text, style, prefix);
}

bool write_to_output(void* to, const char* text, std::size_t n) { return static_cast<output*>(to)->put(text, n); }

}  // namespace

namespace {

bool write_rows(void* to, const char* text, std::size_t length) {
    auto& out = *static_cast<record_output*>(to);
    errno = 0;
    if (write_text(out.file, out.console, text, length)) return true;
    out.error = errno != 0 ? errno : EIO;
    return false;
}

}  // namespace

bool record_output::flush() {
    if (buffer.flush()) return true;
    if (error == 0) error = ENOMEM;
    return false;
}

bool record_output::put(const char* text, std::size_t length) {
    if (buffer.put(text, length)) return true;
    if (error == 0) error = ENOMEM;
    return false;
}

bool record_output::push() {
    if (!flush()) return false;
    errno = 0;
    if (std::fflush(file) == 0) return true;
    error = errno != 0 ? errno : EIO;
    return false;
}

bool record_output::open(std::FILE* f, bool on_console) {
    file = f;
    console = on_console;
    error = 0;
    buffer.to = sink{write_rows, this};
    buffer.failed = false;
    buffer.next = buffer.begin;
    return room_for_prefix(0);
}

bool record_output::room_for_prefix(std::size_t prefix_length) {
    // A full buffer's rows, then one more row and its prefix past the limit.
    if (buffer.reserve(out_capacity + room + prefix_length) == nullptr) {
        if (error == 0) error = ENOMEM;
        return false;
    }
    limit = buffer.end - room - prefix_length;
    return true;
}

bool make_table(const output_spec& spec, const charset::codepage& page, charset::text_table& table) {
    switch (spec.format) {
    case output_format::listing:
        if (spec.shown == display::stored) return false;
        table = spec.shown == display::utf8 ? charset::screen_table(page) : charset::ascii_table();
        break;
    case output_format::json:
        table = json_text(page, spec.shown == display::ascii);
        break;
    case output_format::xlsx:  // written by xlsx.hpp, not streamed here
        return false;
    case output_format::csv:
        table = csv_text(spec.shown == display::stored ? charset::utf8_table(page)
                         : spec.shown == display::utf8 ? charset::screen_table(page)
                                                       : charset::ascii_table());
        break;
    }
    return true;
}

row_writer line_writer(const output_spec& spec) {
    const export_style& style = spec.style;
    switch (spec.format) {
    case output_format::listing:
        return spec.shown == display::stored ? listing_row : listing_text_row;
    case output_format::json:
        return style.raw ? format_json_row_raw : format_json_row;
    case output_format::csv:
    case output_format::xlsx:
        break;
    }
    if (style.escape_formulas) return style.raw ? format_csv_row_escaped_raw : format_csv_row_escaped;
    return style.raw ? format_csv_row_raw : format_csv_row;
}

bool stream_opening(record_output& out, const record_reader& in, std::FILE* out_file, const output_spec& spec,
                    const char* name) {
    if (!out.open(out_file, spec.console)) return false;
    sink to{write_to_output, &out};
    const bool ok = (spec.format != output_format::csv || spec.header) &&
                        spec.format != output_format::json
                        ? frame_opening(to, spec.format, spec.style, name)
                        : true;
    // It depends on no page: live input shows it while the guess waits.
    return ok && (!in.live || out.push());
}

stream_result stream_records(record_output& out, record_reader& in, const output_spec& spec,
                             const charset::codepage& page) {
    // The loops take the table by its fixed place, which leaves a register
    // free for the row writers.
    static charset::text_table table;
    // Made again only when the page or the output differs from the last
    // file's: --each reads many files in one page.
    static const charset::codepage* made_page = nullptr;
    static output_format made_format;
    static display made_shown;
    static bool through_table;
    if (made_page != &page || made_format != spec.format || made_shown != spec.shown) {
        through_table = make_table(spec, page, table);
        made_page = &page;
        made_format = spec.format;
        made_shown = spec.shown;
    }

    stream_result result{stream_outcome::done, 0, 0, 0};
    bool ok = out.error == 0;
    const export_style& style = spec.style;
    auto& records = result.records;
    const line_prefix prefix{spec.prefix, spec.prefix_length, spec.format == output_format::json ? 1u : 0u};
    const bool prefixed = spec.prefix != nullptr && spec.format != output_format::listing;
    // A line and its prefix always fit past the limit.
    ok = ok && out.room_for_prefix(prefixed ? prefix.length : 0);
    switch (spec.format) {
    case output_format::listing:
        ok = ok &&
             (through_table ? write_records<listing_text_row, false>(in, out, records, table, style)
                            : write_records<listing_row, false>(in, out, records, table, style)) &&
             [&] {
                 sink to{write_to_output, &out};
                 return frame_count(to, records);
             }();
        break;
    case output_format::json:
        if (prefixed) {
            ok = ok && (style.raw ? write_export_records<format_json_row_raw, true, true>(in, out, records, table, style, prefix)
                                  : write_export_records<format_json_row, true, true>(in, out, records, table, style, prefix));
        } else {
            ok = ok && (style.raw ? write_export_records<format_json_row_raw, true>(in, out, records, table, style)
                                  : write_export_records<format_json_row, true>(in, out, records, table, style));
        }
        break;
    case output_format::csv:
        if (prefixed) {
            ok = ok && write_csv<true>(in, out, records, table, style, prefix);
        } else {
            ok = ok && write_csv<false>(in, out, records, table, style, prefix);
        }
        break;
    case output_format::xlsx:
        break;
    }
    ok = ok && out.flush();

    if (!ok) {
        result.outcome = stream_outcome::write_failed;
        result.error = out.error;
    } else if (in.error != 0) {
        result.outcome = stream_outcome::read_failed;
        result.error = in.error;
    } else {
        result.partial_bytes = in.have % dir_entry_bytes;
    }
    return result;
}
