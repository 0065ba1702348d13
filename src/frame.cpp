/*
 * Makes the text that surrounds the records and hands it to a sink. Each piece is first built
 * whole in memory, on the stack where its room is fixed and in a line_buffer where it depends on a
 * name, and then written with one put. The exception is the listing's heading, which goes out in
 * three. A false result means that memory ran out or that the sink failed, and the two are not
 * told apart. frame_file_prefix writes nothing: it leaves its fields in the caller's buffer.
 */
#include "frame.hpp"

#include <cstdlib>
#include <cstring>

#include "csv_row.hpp"
#include "file_table.hpp"
#include "guess_report.hpp"
#include "json_row.hpp"
#include "listing.hpp"
#include "messages.hpp"

bool sink::put(const char* text) { return put(text, std::strlen(text)); }

char* line_buffer::at_least(std::size_t n) {
    // The buffer never shrinks. Asking an empty one for 0 bytes returns its null text, which
    // callers would take for a failure.
    if (n <= room) return text;
    // The result is held apart from text: when realloc fails the old block is still valid, and the
    // destructor must free it. After a success, pointers from earlier calls may be stale.
    char* bigger = static_cast<char*>(std::realloc(text, n));
    if (bigger == nullptr) return nullptr;
    text = bigger;
    room = n;
    return text;
}

line_buffer::~line_buffer() { std::free(text); }

namespace {

// A line made by `make` in at most `room` bytes, then written.
template <typename Make>
bool put_made(sink& out, std::size_t room, Make make) {
    // The line is freed on return, so its bytes last only as long as the put call.
    line_buffer line;
    char* at = line.at_least(room);
    if (at == nullptr) return false;
    return out.put(at, static_cast<std::size_t>(make(at) - at));
}

// Short lines of fixed room need no allocation.
template <std::size_t room, typename Make>
bool put_short(sink& out, Make make) {
    char line[room];
    return out.put(line, static_cast<std::size_t>(make(line) - line));
}

}  // namespace

guess_state state_of(const charset::page_guess& guess, bool guessed) {
    if (!guessed) return guess_state::given;
    // The page is tested before sure, because guess_from_sample also sets sure for text with no
    // byte from 0x80 up, where it names no page.
    return guess.page == nullptr ? guess_state::ascii : guess.sure ? guess_state::sure : guess_state::unsure;
}

bool frame_opening(sink& out, output_format format, const export_style& style, const char* shown_name) {
    switch (format) {
    case output_format::listing:
        return out.put(listing_heading_start) && out.put(shown_name) && out.put(listing_heading_end);
    case output_format::csv:
        return put_short<csv_header_room>(out, [&](char* at) { return put_csv_header(at, style); });
    case output_format::json:
    case output_format::xlsx:  // the workbook is whole in itself (xlsx.hpp)
        break;
    }
    return true;
}

bool frame_count(sink& out, std::uint64_t records) {
    return put_short<count_line_room>(out, [&](char* at) { return put_count_line(at, records); });
}

bool frame_files_count(sink& out, std::uint64_t records, std::uint64_t files) {
    return put_short<files_count_line_room>(out, [&](char* at) { return put_files_count_line(at, records, files); });
}

bool frame_summary_heading(sink& out, bool guessed) {
    return put_short<summary_room>(out, [&](char* at) { return put_summary_heading(at, guessed); });
}

bool frame_summary_row(sink& out, const file_summary& s, const charset::codepage& page, guess_state guess,
                       const char* shown_name) {
    // A name has no fixed limit, so its length is added to the room and the line is allocated.
    return put_made(out, std::strlen(shown_name) + summary_room,
                    [&](char* at) { return put_summary_row(at, s, page.name, guess, shown_name); });
}

bool frame_summary_total(sink& out, const file_summary& total, bool guessed, std::uint64_t files) {
    return put_short<summary_room>(out, [&](char* at) { return put_summary_total(at, total, guessed, files); });
}

bool frame_nothing_found(sink& out, output_format format, const export_style& style, bool summary, bool guessed) {
    if (summary && format != output_format::listing) {
        // The header is at most 74 bytes: 3 of byte order mark, 60 of names, 9 separators and CR
        // LF. For JSON the length is 0.
        return put_short<csv_header_room + 64>(out, [&](char* at) { return put_file_table_header(at, format, style); });
    }
    if (summary) return frame_summary_heading(out, guessed) && frame_summary_total(out, file_summary{}, guessed, 0);
    if (format == output_format::listing) return frame_files_count(out, 0, 0);
    // The listing has already returned, so the empty name is never shown.
    return frame_opening(out, format, style, "");
}

bool frame_file_prefix(line_buffer& buffer, std::size_t& length, output_format format, const char* name,
                       const charset::codepage& page, guess_state guess, const export_style& style, display shown,
                       bool& well_formed) {
    const std::size_t n = std::strlen(name);
    const bool json = format == output_format::json;
    // Every format but JSON gets the CSV form. A stray byte in a name can grow to five, so 10 of
    // them take 50 bytes of the 156 that csv_file_room gives.
    char* at = buffer.at_least(json ? json_file_room(n) : csv_file_room(n));
    if (at == nullptr) return false;
    well_formed = true;
    const char* end = json ? put_json_file_fields(at, name, n, page.name, guess_word(guess), shown == display::ascii,
                                                  well_formed)
                           : put_csv_file_fields(at, name, n, page.name, guess_word(guess), style, shown, well_formed);
    // Set only on success; the fields themselves stay in the buffer until it is next used.
    length = static_cast<std::size_t>(end - at);
    return true;
}

bool frame_readings(sink& out, const char* name, const charset::page_guess& guess,
                    const charset::page_ranking& ranking, display shown, bool json) {
    const std::size_t name_length = std::strlen(name);
    line_buffer line;
    // Room for the longest single piece, not for their sum: each write starts again at the same
    // place. A sample holds at most 40 bytes, and 320 are set aside for it.
    char* at = line.at_least(6 * name_length + message_room + reading_room + guess_json_room + 8 * title_bytes);
    if (at == nullptr) return false;
    auto write = [&](const char* end) { return out.put(at, static_cast<std::size_t>(end - at)); };
    // Tested before the ASCII case, so that scripts get an object for such text too.
    if (json) return write(put_guess_json(at, name, guess, ranking));
    if (guess.page == nullptr) return write(put_ascii_only(at, name));
    if (!write(put_readings_heading(at, name))) return false;
    for (std::size_t i = 0; i < ranking.count; ++i) {
        const charset::page_reading& r = ranking.readings[i];
        // Made anew for each reading, since the same sample bytes are shown as that reading's own
        // page has them; pages[0] is the page named for it.
        const charset::text_table table =
            shown == display::ascii ? charset::ascii_table() : charset::screen_table(*r.pages[0]);
        // Only the first reading can be marked sure, as the guess's certainty concerns the best
        // one alone.
        char* end = charset::put_text(put_reading(at, r, i == 0 && guess.sure), r.sample, r.sample_length, table);
        *end++ = '\n';
        if (!write(end)) return false;
    }
    return true;
}
