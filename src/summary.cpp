/*
 * Folds a reader's records, block by block, into a count and the smallest and largest time stamp,
 * and lays such summaries out as lines of one aligned table. Each formatter writes at `out` and
 * returns the new end, so calls chain; none checks for room, which the caller must provide.
 * Heading, rows and total must agree on whether the guess column is present, or the columns shift.
 */
#include "summary.hpp"

#include <cstring>

#include "digits.hpp"
#include "dir_entry.hpp"
#include "ptime.hpp"
#include "put_text.hpp"

// An empty summary changes nothing here: its INT32_MAX and INT32_MIN lose both comparisons.
void file_summary::add(const file_summary& s) {
    records += s.records;
    if (s.first < first) first = s.first;
    if (s.last > last) last = s.last;
}

void summarise_records(record_reader& in, file_summary& s) {
    for (;;) {
        const std::size_t whole = in.have / dir_entry_bytes;
        // Passes the 1-based number of the block's first record, so it must come before `records`
        // grows.
        if (in.watch_from != 0) in.watch(s.records + 1, whole);
        const unsigned char* record = in.block + time_at;
        for (std::size_t i = 0; i < whole; ++i, record += dir_entry_bytes) {
            // Signed, so stored bytes FF FF FF FF give -1 and sort before 0.
            const auto t = static_cast<std::int32_t>(load_le32(record));
            if (t < s.first) s.first = t;
            if (t > s.last) s.last = t;
        }
        s.records += whole;
        // Tested after the block is counted, so records read before a failure stay in the summary.
        if (!in.more || in.error != 0) return;
        in.read();
    }
}

namespace {

// `text` and spaces after it to `width`, then the two spaces between columns.
char* put_column(char* out, const char* text, std::size_t width) {
    const std::size_t n = std::strlen(text);
    out = put_text(out, text);
    for (std::size_t i = n; i < width; ++i) *out++ = ' ';
    return put_text(out, "  ");
}

// The counts: records right-aligned in 9 columns (a longer number pushes
// the rest right), the first and last date, or "-" for no records.
char* put_counts(char* out, const file_summary& s) {
    char number[24];
    const std::size_t n = static_cast<std::size_t>(digits::put_decimal(number, s.records) - number);
    // 1234 gets five spaces before it.
    for (std::size_t i = n; i < 9; ++i) *out++ = ' ';
    std::memcpy(out, number, n);
    out = put_text(out + n, "  ");
    for (const std::int32_t t : {s.first, s.last}) {
        // Without records, first and last still hold their starting limits, which are not dates.
        if (s.records == 0) {
            out = put_column(out, "-", 10);
        } else {
            char iso[iso_time_length];
            put_iso_time(iso, t);
            std::memcpy(out, iso, 10);  // the date alone
            out = put_text(out + 10, "  ");
        }
    }
    return out;
}

}  // namespace

const char* guess_word(guess_state guess) {
    switch (guess) {
    case guess_state::given: return "given";
    case guess_state::sure: return "sure";
    case guess_state::unsure: return "unsure";
    case guess_state::ascii: break;
    }
    return "ascii";
}

char* put_summary_heading(char* out, bool guessed) {
    out = put_text(out, "  Records  First       Last        Page  ");
    if (guessed) out = put_text(out, "Guess   ");
    return put_text(out, "File\n");
}

char* put_summary_row(char* out, const file_summary& s, const char* page, guess_state guess, const char* name) {
    out = put_column(put_counts(out, s), page, 4);
    if (guess != guess_state::given) {
        out = put_column(out, guess_word(guess), 6);
    }
    return put_text(put_text(out, name), "\n");
}

char* put_summary_total(char* out, const file_summary& total, bool guessed, std::uint64_t files) {
    // The blank page column keeps the file count under "File".
    out = put_column(put_counts(out, total), "", 4);
    if (guessed) out = put_column(out, "", 6);
    out = digits::put_decimal(out, files);
    return put_text(out, files == 1 ? " file\n" : " files\n");
}
