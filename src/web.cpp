// The browser page's entry points: the file's bytes live in this module's
// memory, the script asks for the rows it shows, for the rows in its order
// and filter, and for the whole output of a save. Every row and every
// output is made by the command line's own code.
//
// The script is trusted with nothing: every index and size it gives is
// checked here, and one out of range is answered as nothing (an empty
// text, 0 or -1), never read past.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "digits.hpp"
#include "frame.hpp"
#include "messages.hpp"
#include "ptime.hpp"
#include "terminal.hpp"
#include "web_model.hpp"
#include "web_save.hpp"
#include "web_view.hpp"

using namespace web;

namespace {

// Words made by `put` about `subject`, held until the next words are
// asked for.
template <typename Put>
const char* words_about(const char* subject, Put put) {
    static std::string words;
    // Room for the subject twice: some words group its digits.
    std::vector<char> line(2 * std::strlen(subject) + message_room);
    words.assign(line.data(), put(line.data()));
    return words.c_str();
}

std::string& kept() {
    static std::string text;
    return text;
}
const char* held(std::string text) {
    kept() = std::move(text);
    return kept().c_str();
}
std::size_t held_size() { return kept().size(); }

bool is_record(std::size_t i) { return i < records(); }
bool is_part(std::size_t k) { return k < file.parts.size(); }
// A count from the script, as JavaScript numbers come: whole, 0 and up.
std::uint64_t count_of(double n) {
    return n >= 0 && n < 1.8e19 ? static_cast<std::uint64_t>(n) : 0;
}

}  // namespace

extern "C" {

// Room for a file of `size` bytes; the script copies them in as they are
// read, at most `size` bytes from the address returned (nullptr: no room).
unsigned char* web_input(std::size_t size) {
    // Nothing under way goes on with another file.
    view_stop();
    save_stop();
    return take_input(size);
}

// Room for an archive of `size` bytes in all; each file's bytes are copied
// in at web_archive_next, then told by web_archive_add.
unsigned char* web_archive_input(std::size_t size) {
    unsigned char* at = web_input(size);
    file.archive = true;
    return at;
}

// Where the next file's bytes go: after the whole records of those before.
std::size_t web_archive_next() { return file.have; }

// The file just copied in, `size` bytes, named `name` (as given or found),
// read in `page` ("auto": its own guess, from its first `sampled` records
// alone when not 0: a deflated entry, as the command line guesses one).
// Returns the records held in all, -1 for a page quorl does not read, -2
// for more bytes than there is room.
long web_archive_add(std::size_t size, const char* name, const char* page, std::size_t sampled) {
    if (!file.archive || size > file.room - file.have) return -2;
    if (!add_part(size, name, page, sampled != 0 ? sampled : SIZE_MAX)) return -1;
    return static_cast<long>(records());
}

// A file of the archive that could not be read: told in its place.
void web_archive_unread(const char* name) {
    if (file.archive) add_unread(name);
}

// What the walk of an archive or image tells (web_walk.cpp), in the
// messages where it was found: `line`; with `name`, an entry skipped, its
// per-file table's `error`.
void web_archive_told(const char* line, const char* name, const char* error) {
    if (!file.archive) return;
    file.messages += line;
    if (*name != '\0') add_skipped(name, error);
}

// The file just added was read only in part: `error`, the per-file table's
// words, and `line`, as the command line tells it after its records.
void web_archive_failed(const char* line, const char* error) {
    if (!file.archive || file.parts.empty()) return;
    part& f = file.parts.back();
    f.error = error;
    // As the command line tells a read that failed in place of a record the
    // guess did not see.
    if (!f.unseen.empty() && file.messages.size() >= f.unseen.size())
        file.messages.erase(file.messages.size() - f.unseen.size());
    f.unseen.clear();
    file.messages += line;
}

// Every file of the archive read again in `page`; the script makes the
// view anew. -1 for a page quorl does not read.
long web_archive_page(const char* page) {
    for (part& f : file.parts)
        if (!f.unread && !read_part_in(f, page)) return -1;
    file.page = file.parts.empty() ? &charset::default_codepage : file.parts.front().page;
    file.view.clear();
    return static_cast<long>(records());
}

// File k of the archive read in `page` alone ("auto": its own guess
// again); the script makes the view anew. -1 for no such file or page.
long web_part_page(std::size_t k, const char* page) {
    if (!is_part(k) || file.parts[k].unread || !read_part_in(file.parts[k], page)) return -1;
    file.view.clear();
    return static_cast<long>(records());
}

// The view keeps only the records of file `k`, or every file's with -1;
// the script makes it anew.
void web_archive_only(long k) {
    file.only = k >= 0 && static_cast<unsigned long>(k) < file.parts.size() ? k : -1;
}

std::size_t web_part_count() { return file.parts.size(); }

// File k for the page's summary, separated by U+001F: its name as shown,
// its records, its first and last date ("-" with none), its page, how the
// page came ("sure", "unsure", "ascii", "unread" or "" for a page given),
// its first record's place among all, "1" for an entry told and skipped
// (no line in the listing).
const char* web_part_info(std::size_t k) {
    if (!is_part(k)) return "";
    const part& f = file.parts[k];
    char iso[iso_time_length + 1];
    auto date = [&](std::int32_t t) {
        if (f.count == 0) return std::string("-");
        put_iso_time(iso, t);
        return std::string(iso, 10);
    };
    return held(f.shown + "\x1f" + std::to_string(f.count) + "\x1f" + date(f.summary.first) + "\x1f" +
                date(f.summary.last) + "\x1f" + f.page->name + "\x1f" +
                (f.unread                         ? "unread"
                 : f.guess == guess_state::sure   ? "sure"
                 : f.guess == guess_state::unsure ? "unsure"
                 : f.guess == guess_state::ascii  ? "ascii"
                                                  : "") +
                "\x1f" + std::to_string(f.first) + "\x1f" + (f.skipped ? "1" : "0"));
}

// File k's readings when its guess was unsure (as web_readings).
const char* web_part_readings(std::size_t k) { return is_part(k) ? part_readings(file.parts[k]).c_str() : ""; }

// The summary as quorl --summary writes it to a file.
const char* web_summary() {
    const bool guessed = !file.parts.empty() && file.parts.front().guess != guess_state::given;
    return held(framed([&](sink& to) {
        file_summary total;
        std::size_t files = 0;
        frame_summary_heading(to, guessed);
        for (const part& f : file.parts) {
            if (f.unread) continue;
            // The name as the command line writes it into a file.
            frame_summary_row(to, f.summary, *f.page, f.guess, shown_on(display::stored, f.name.c_str()).c_str());
            total.add(f.summary);
            ++files;
        }
        frame_summary_total(to, total, guessed, files);
    }));
}

// The summary for scripts, as quorl --summary --json (`format` 1) or --csv
// (2) writes it to a file, with the CSV's byte order mark, separator and
// formula guard.
const char* web_summary_table(int format, int bom, int separator, int formulas) {
    return held(summary_table(format == 1, bom != 0, static_cast<char>(separator), formulas != 0));
}

// The summary as quorl --summary --xlsx -o writes it; its size from
// web_held_size, as the workbook holds NUL bytes. Null when there was no
// room for it.
const unsigned char* web_summary_book() {
    const char* at = held(summary_book());
    return held_size() == 0 ? nullptr : reinterpret_cast<const unsigned char*>(at);
}
std::size_t web_held_size() { return held_size(); }

// The summary's total for the page's table: the files' count in the
// words of quorl --summary's last line ("3 files"), the records (grouped),
// the first and last date ("-" with none); separated by U+001F.
const char* web_summary_total() {
    file_summary total;
    std::size_t files = 0;
    for (const part& f : file.parts) {
        if (f.unread) continue;
        total.add(f.summary);
        ++files;
    }
    // The total line ends in its files' words, after its columns.
    const std::string row = framed([&](sink& to) { frame_summary_total(to, total, false, files); });
    const std::size_t words = row.rfind("  ");
    std::string out = words == std::string::npos ? row : row.substr(words + 2);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    char iso[iso_time_length + 1];
    auto date = [&](std::int32_t t) {
        if (total.records == 0) return std::string("-");
        put_iso_time(iso, t);
        return std::string(iso, 10);
    };
    std::vector<char> count(64);
    const std::string records_(count.data(),
                               put_page_news(count.data(), page_news::grouped, "", total.records, 0));
    return held(out + "\x1f" + records_ + "\x1f" + date(total.first) + "\x1f" + date(total.last));
}

// The records of each year of their time stamps, a line each: "1994 2".
const char* web_years() {
    std::string text;
    for (const auto& [year, count] : file.years) text += std::to_string(year) + " " + std::to_string(count) + "\n";
    return held(std::move(text));
}

// The listing's lines for file k of an archive: its heading and count line
// ("File <x> does not exist." alone for a file that could not be read).
const char* web_part_heading(std::size_t k) {
    if (!is_part(k)) return "";
    const part& f = file.parts[k];
    if (f.unread) {
        std::vector<char> told(f.shown.size() + message_room);
        return held(std::string(told.data(), put_does_not_exist(told.data(), f.shown.c_str())));
    }
    return held(framed([&](sink& to) { frame_opening(to, output_format::listing, {}, f.shown.c_str()); }));
}
const char* web_part_end(std::size_t k) {
    if (!is_part(k)) return "";
    return held(framed([&](sink& to) { frame_count(to, file.parts[k].count); }));
}
const char* web_archive_end() {
    std::size_t files = 0;
    for (const part& f : file.parts) files += f.unread ? 0 : 1;
    return held(framed([&](sink& to) { frame_files_count(to, records(), files); }));
}

// The file as far as it is read, `name` as given, read in `page` ("auto",
// or any name --codepage takes). Returns the number of whole records, or
// -1 for a page quorl does not read, -2 for more bytes than there is room.
// With "auto", the page is guessed from the records read so far, and again
// as more are read until the sample is full, as the command line's guess
// reads ahead; the script calls this once it has the first 1,024 records or
// the whole file, and then makes the view (web_view_start).
long web_open(std::size_t have, const char* name, const char* page) {
    if (have > file.room || !file.bytes) return -2;
    file.have = have;
    file.sampling = false;
    shown_on shown(display::utf8, name);
    file.name = shown.c_str();
    file.messages.clear();
    file.told_partial = false;
    file.readings.clear();
    if (std::strcmp(page, "auto") == 0) {
        // As the command line guesses a regular file: the records from the
        // first on until the sample is full; until then, from what is read
        // so far, and again as more is read (web_more).
        charset::start_sample(file.sample);
        file.sampling = true;
        file.sampled = 0;
        sample_more();
    } else {
        file.page = charset::find_codepage(page);
        if (file.page == nullptr) return -1;
    }
    file.screen = charset::screen_table(*file.page);
    tell_partial();
    // The script makes the view next, in its order and with its filter.
    file.view.clear();
    return static_cast<long>(records());
}

// More of the file is read: the view grows to its records; once it is all
// there, a partial record at its end is told. -2 for more than there is room.
long web_more(std::size_t have) {
    if (have > file.room || have < file.have) return -2;
    const std::size_t before = records();
    file.have = have;
    sample_more();
    // In file order the new records only join the end; any other view the
    // script makes anew once the file is read.
    if (file.order == 0 && file.then < 0 && !file.descending && file.filter.empty() && !file.filter_impossible &&
        !file.column_filters)
        for (std::size_t i = before; i < records(); ++i) file.view.push_back(static_cast<std::uint32_t>(i));
    tell_partial();
    return static_cast<long>(records());
}

// The file ends where it was read: a read that failed part way. The bytes
// read stay; what was not is not waited for.
void web_read_ends() {
    file.size = file.have;
    tell_partial();
}

const char* web_messages() { return file.messages.c_str(); }
const char* web_name() { return file.name.c_str(); }
// An unsure guess's readings, a line each: the pages (as "866,1125"), what
// the first was written for, the fit, the first text beyond ASCII as they
// read it; tab-separated. Empty when the guess was sure.
const char* web_readings() { return file.readings.c_str(); }
const char* web_page_purpose() { return file.page->purpose; }
// What the page `name` names was written for; nullptr if it names none.
const char* web_page_named(const char* name) {
    const charset::codepage* page = charset::find_codepage(name);
    return page != nullptr ? page->purpose : nullptr;
}

// The page's words for what else it tells (messages.hpp's page_words).
const char* web_words(int what, const char* subject) {
    return words_about(subject, [&](char* at) { return put_page_words(at, static_cast<page_words>(what), subject); });
}
// The page's words as it works (messages.hpp's page_news); `a` and `b`
// are counts, as JavaScript numbers.
const char* web_news(int what, const char* subject, double a, double b) {
    return words_about(subject, [&](char* at) {
        return put_page_news(at, static_cast<page_news>(what), subject, count_of(a), count_of(b));
    });
}
const char* web_page() { return file.page->name; }
// The page's words about an archive (messages.hpp's archive_news).
const char* web_archive_news(int what, const char* subject, double a, double b) {
    return words_about(subject, [&](char* at) {
        return put_archive_news(at, static_cast<archive_news>(what), subject, count_of(a), count_of(b));
    });
}

// A count grouped as the page's words group it: "10,205".
const char* web_grouped(double n) {
    return words_about("", [&](char* at) { return put_page_news(at, page_news::grouped, "", count_of(n), 0); });
}

// The listing as quorl --utf8 writes it: the heading, a row, the count line.
const char* web_listing_heading() {
    return held(framed([&](sink& to) { frame_opening(to, output_format::listing, {}, file.name.c_str()); }));
}

const char* web_listing_row(std::size_t i) {
    return is_record(i) ? row_text(format_text_row(file.row, entry(i), screen_of(i))) : "";
}
// The same row with its six fields apart (U+001F between them).
const char* web_listing_cells(std::size_t i) { return is_record(i) ? listing_cells(i) : ""; }

const char* web_listing_end() {
    return held(framed([&](sink& to) { frame_count(to, records()); }));
}

// Record i for the table, as the listing shows it: the record's number,
// the file number in hexadecimal, From, To (control bytes as the screen's
// glyphs), the date and time, the UTC time stamp, the size, the title;
// separated by U+001F, which no field holds.
const char* web_table_row(std::size_t i) {
    if (!is_record(i)) return "";
    const dir_entry e = entry(i);
    char* out = file.row;
    auto text = [&](const char* field, std::size_t span) {
        out = charset::put_text(out, reinterpret_cast<const unsigned char*>(field), text_length(field, span),
                                screen_of(i));
        *out++ = '\x1f';
    };
    out = digits::put_decimal(out, std::uint64_t{index_of(i)});
    *out++ = '\x1f';
    out += std::snprintf(out, 9, "%x", static_cast<unsigned>(e.file_no));
    *out++ = '\x1f';
    text(e.from, from_bytes);
    text(e.to, to_bytes);
    // The date and time with the year, "1997-07-13 06:32", then the whole
    // time stamp.
    put_iso_time(out, e.time);
    out[10] = ' ';
    out += 16;
    *out++ = '\x1f';
    put_iso_time(out, e.time);
    out += iso_time_length;
    *out++ = '\x1f';
    out = digits::put_decimal(out, e.size);
    *out++ = '\x1f';
    text(e.title, title_bytes);
    // In an archive, the index of the file it is from last.
    if (file.archive) out = digits::put_decimal(out, std::uint64_t{file.owner[i]});
    else --out;
    return row_text(out);
}

// The records shown, made in steps: web_view_start, then web_view_step
// until it returns 1 (each step does at most `budget` records' work).
void web_view_start(int column, int descending, const char* filter, int bare) {
    view_start(column >= 0 && column <= 7 ? column : 0, descending != 0, filter, bare != 0);
}

// The second sort key (-1 none), and the columns' own filters: set before
// web_view_start, kept until changed.
void web_view_then(int column, int descending) { view_then(column, descending != 0); }
void web_view_column_text(int column, const char* typed) { view_column_text(column, typed); }
void web_view_column_range(int column, int on, double lo, double hi) {
    // The script's numbers, whole and inside what a record can hold.
    const auto whole = [](double n) {
        return n != n ? 0LL : n < -9.2e18 ? static_cast<long long>(-9.2e18) : n > 9.2e18 ? static_cast<long long>(9.2e18)
                                                                                    : static_cast<long long>(n);
    };
    view_column_range(column, on != 0, whole(lo), whole(hi));
}

int web_view_step(std::size_t budget) { return view_more(budget) ? 1 : 0; }

std::size_t web_view_size() { return file.view.size(); }

// The record at place `at` of the view; 0xFFFFFFFF past its end.
std::uint32_t web_view_record(std::size_t at) { return at < file.view.size() ? file.view[at] : UINT32_MAX; }

// Where record `record` is in the view, or -1 when it is not shown.
long web_view_find(std::size_t record) { return is_record(record) ? view_find(record) : -1; }

// Where the filter matched in record i's field (2 From, 3 To, 6 Title): its
// first byte times 256 plus the byte after it, or -1. Each byte is one
// character on the screen.
long web_match(std::size_t i, int column) { return is_record(i) ? match(i, column) : -1; }

// A name as the page shows it: controls and bidirectional controls as "?".
const char* web_shown(const char* name) {
    shown_on shown(display::utf8, name);
    return held(shown.c_str());
}

// A save made in pieces: web_save_start with the save's form (0 the
// listing as --utf8 writes it, 1 --json, 2 --csv, 3 --xlsx made whole and
// handed over as one piece; `shown`: the records
// shown, in their order), then web_save_next until it returns 0; each piece
// is at web_output. The bytes are those the command line writes.
std::size_t web_save_start(int format, int bom, int separator, int escape_formulas, int raw, int shown) {
    if (format < 0 || format > 3 || separator <= 0 || separator > 127) return 0;
    return save_start(format, bom != 0, static_cast<char>(separator), escape_formulas != 0, raw != 0, shown != 0);
}

std::size_t web_save_next(std::size_t most) { return save_next(most); }
// 1 while a save is under way: web_save_next gives 0 bytes during the
// workbook's first pass, which counts its parts' sizes.
int web_save_busy() { return save_busy() ? 1 : 0; }
// 1 when the save ended whole.
int web_save_whole() { return save_whole() ? 1 : 0; }

const unsigned char* web_output() { return file.output.data(); }

}  // extern "C"
