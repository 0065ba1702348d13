// The browser page's entry points: the file's bytes live in this module's
// memory, the script asks for the rows it shows, for the rows in its order
// and filter, and for the whole output of a save. Every row and every
// output is made by the command line's own code.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset.hpp"
#include "collation_data.hpp"
#include "csv_row.hpp"
#include "dir_entry.hpp"
#include "fold_data.hpp"
#include "guess.hpp"
#include "json_row.hpp"
#include "messages.hpp"
#include "listing.hpp"
#include "ptime.hpp"
#include "reader.hpp"
#include "utf8.hpp"
#include "stream.hpp"
#include "terminal.hpp"
#include "text_run.hpp"

namespace {

// Memory that is not cleared first: a large file is written over at once.
struct free_bytes {
    void operator()(unsigned char* p) const { std::free(p); }
};

struct loaded {
    std::unique_ptr<unsigned char, free_bytes> bytes;  // the file, then text_run::read_slack more
    std::size_t size = 0;              // the file's length
    std::size_t have = 0;              // bytes read so far
    std::string name;                  // as it may be shown
    const charset::codepage* page = &charset::default_codepage;
    charset::text_table screen;
    std::string messages;
    std::vector<std::uint32_t> view;  // the records shown, in their order
    int order = 0;                    // the column sorted on
    bool descending = false;
    std::u16string filter;            // the text kept, folded
    bool filter_bare = false;         // folded without accents too
    bool filter_impossible = false;   // it is no text: nothing is kept
    bool told_partial = false;
    std::vector<unsigned char> output;  // the last save
    std::string readings;               // web_readings
    // With "auto": the records sampled so far, while the sample takes more
    // as the file is read (as the command line reads ahead).
    bool sampling = false;
    std::size_t sampled = 0;
    char row[json_row_room > text_row_room ? json_row_room + 1 : text_row_room + 1];
};

loaded file;

std::size_t records() { return file.have / dir_entry_bytes; }

dir_entry entry(std::size_t i) { return decode_dir_entry(file.bytes.get() + i * dir_entry_bytes); }

long long number(std::size_t i, int column) {
    const dir_entry e = entry(i);
    switch (column) {
    case 1: return e.file_no;
    case 4: return e.time;
    case 5: return e.size;
    default: return static_cast<long long>(i);
    }
}

// What a character folds to for the filter: its case folding (ß as "ss",
// final sigma as sigma, dotted and dotless i as i), and without accents
// when asked; up to three characters, written at `out`. Returns how many.
std::size_t fold(char32_t c, bool bare, char16_t* out) {
    const auto* table = bare ? fold_data::bare : fold_data::cases;
    const std::size_t size = bare ? std::size(fold_data::bare) : std::size(fold_data::cases);
    const auto* end = table + size;
    const auto* at = std::lower_bound(table, end, c, [](const fold_data::fold& f, char32_t x) { return f.from < x; });
    if (at == end || at->from != c) {
        out[0] = static_cast<char16_t>(c);
        return 1;
    }
    std::size_t n = 0;
    while (n < 3 && at->to[n] != 0) {
        out[n] = at->to[n];
        ++n;
    }
    return n;
}

// Each byte of the page as the filter folds it: made when the page or the
// filter's kind changes, for the records to be looked at a byte at a time.
struct byte_fold {
    char16_t to[3];
    unsigned char count;
};
byte_fold byte_folds[256];
const charset::codepage* folds_page = nullptr;
bool folds_bare = false;

void make_byte_folds() {
    if (folds_page == file.page && folds_bare == file.filter_bare) return;
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = b < 0x80 ? b : file.page->upper[b - 0x80];
        byte_folds[b].count = static_cast<unsigned char>(fold(c, file.filter_bare, byte_folds[b].to));
    }
    folds_page = file.page;
    folds_bare = file.filter_bare;
}

// Where the filter is first found in a field: the bytes [first, end), or
// first == end when it is not.
struct found {
    std::size_t first = 0, end = 0;
};
// The bytes whose fold holds the filter's first character: a field
// without one is passed over at once.
bool may_start[256];

found find_in(const char* field, std::size_t span) {
    const std::size_t n = text_length(field, span), m = file.filter.size();
    std::size_t start = 0;
    while (start < n && !may_start[static_cast<unsigned char>(field[start])]) ++start;
    if (start == n) return {};
    char16_t folded[title_bytes * 3];
    unsigned char from[title_bytes * 3];  // the byte each folded character comes from
    std::size_t length = 0;
    for (std::size_t i = start; i < n; ++i) {
        const byte_fold& f = byte_folds[static_cast<unsigned char>(field[i])];
        for (unsigned k = 0; k < f.count; ++k) {
            folded[length] = f.to[k];
            from[length++] = static_cast<unsigned char>(i);
        }
    }
    const char16_t* q = file.filter.data();
    for (std::size_t at = 0; at + m <= length; ++at) {
        if (folded[at] != q[0]) continue;
        std::size_t k = 1;
        while (k < m && folded[at + k] == q[k]) ++k;
        if (k == m) return {from[at], std::size_t{from[at + m - 1]} + 1u};
    }
    return {};
}

bool field_holds(const char* field, std::size_t span) {
    const found f = find_in(field, span);
    return f.first != f.end;
}

bool kept(std::size_t i) {
    if (file.filter_impossible) return false;
    if (file.filter.empty()) return true;
    const dir_entry e = entry(i);
    return field_holds(e.from, from_bytes) || field_holds(e.to, to_bytes) || field_holds(e.title, title_bytes);
}

// The filter as typed (UTF-8, composed), folded as the records are.
void set_filter(const char* typed, bool bare) {
    file.filter.clear();
    file.filter_bare = bare;
    file.filter_impossible = false;
    make_byte_folds();
    const auto* p = reinterpret_cast<const unsigned char*>(typed);
    std::size_t n = std::strlen(typed);
    while (n != 0) {
        const std::size_t length = utf8_sequence_length(p, n);
        if (length == 0) {
            file.filter_impossible = true;
            return;
        }
        const char32_t c = utf8_code_point(p, length);
        // No code page holds a character beyond the BMP.
        if (c > 0xFFFF) {
            file.filter_impossible = true;
            return;
        }
        char16_t to[3];
        const std::size_t count = fold(c, bare, to);
        file.filter.append(to, count);
        p += length;
        n -= length;
    }
    // A field holds at most 40 bytes, three characters each once folded.
    if (file.filter.size() > title_bytes * 3) file.filter_impossible = true;
    for (unsigned b = 0; b < 256; ++b)
        may_start[b] = !file.filter.empty() &&
                       std::find(byte_folds[b].to, byte_folds[b].to + byte_folds[b].count, file.filter[0]) !=
                           byte_folds[b].to + byte_folds[b].count;
}

// Whether record a comes before record b in the view's order, equal ones
// in file order, ascending or descending.
bool comes_before(std::uint32_t a, std::uint32_t b) {
    const int column = file.order;
    if (file.descending) std::swap(a, b);
    if (column == 2 || column == 3 || column == 6) {
        // As people sort text: by letters whatever their accents and case,
        // then by accents, then by case.
        const collation_data::page& weights =
            collation_data::pages[static_cast<std::size_t>(file.page - codepage_data::pages.data())];
        const std::size_t at = column == 2 ? 48 : column == 3 ? 68 : 8;
        const std::size_t span = column == 2 ? from_bytes : column == 3 ? to_bytes : title_bytes;
        const auto* x = file.bytes.get() + std::size_t{a} * dir_entry_bytes + at;
        const auto* y = file.bytes.get() + std::size_t{b} * dir_entry_bytes + at;
        const std::size_t nx = text_length(reinterpret_cast<const char*>(x), span);
        const std::size_t ny = text_length(reinterpret_cast<const char*>(y), span);
        const std::size_t n = std::min(nx, ny);
        for (std::size_t i = 0; i < n; ++i)
            if (weights.primary[x[i]] != weights.primary[y[i]]) return weights.primary[x[i]] < weights.primary[y[i]];
        if (nx != ny) return nx < ny;
        for (std::size_t i = 0; i < n; ++i)
            if (weights.minor[x[i]] != weights.minor[y[i]]) return weights.minor[x[i]] < weights.minor[y[i]];
        return false;
    }
    if (column == 0) return a < b;
    return number(a, column) < number(b, column);
}

// Making the view is done in steps, so that the page stays responsive on
// millions of records: first the filter, record by record, then a stable
// merge sort that can stop and go on anywhere.
struct view_work {
    bool filtering = false, sorting = false;
    std::size_t next = 0;                 // filtering: the next record
    std::vector<std::uint32_t> other;     // sorting: the merge's other buffer
    std::size_t width = 0, lo = 0, i = 0, j = 0, k = 0;  // the merge under way
};
view_work work;

void start_view() {
    file.view.clear();
    work.filtering = true;
    work.sorting = false;
    work.next = 0;
}

// At most `budget` records filtered or moved; true once the view is made.
bool view_step(std::size_t budget) {
    if (work.filtering) {
        const std::size_t end = std::min(records(), work.next + budget);
        for (; work.next < end; ++work.next)
            if (kept(work.next)) file.view.push_back(static_cast<std::uint32_t>(work.next));
        if (work.next < records()) return false;
        work.filtering = false;
        // File order needs no sort; backwards, only a turn.
        if (file.order == 0) {
            if (file.descending) std::reverse(file.view.begin(), file.view.end());
            return true;
        }
        work.sorting = true;
        work.other.resize(file.view.size());
        work.width = 1;
        work.lo = work.i = work.j = work.k = 0;
    }
    if (!work.sorting) return true;
    const std::size_t n = file.view.size();
    std::uint32_t* from = file.view.data();
    std::uint32_t* to = work.other.data();
    while (budget != 0 && work.width < n) {
        // Merging [lo, mid) and [mid, hi) of `from` into `to`.
        const std::size_t mid = std::min(work.lo + work.width, n), hi = std::min(work.lo + 2 * work.width, n);
        if (work.k == work.lo && work.i == 0 && work.j == 0) {
            work.i = work.lo;
            work.j = mid;
        }
        for (; budget != 0 && work.k < hi; --budget) {
            if (work.j >= hi || (work.i < mid && !comes_before(from[work.j], from[work.i])))
                to[work.k++] = from[work.i++];
            else
                to[work.k++] = from[work.j++];
        }
        if (work.k < hi) return false;
        work.lo = hi;
        work.i = work.j = 0;
        if (work.lo >= n) {
            // A whole pass: the runs are twice as long, in the other buffer.
            file.view.swap(work.other);
            from = file.view.data();
            to = work.other.data();
            work.width *= 2;
            work.lo = work.k = 0;
        } else {
            work.k = work.lo;
        }
    }
    if (work.width < n) return false;
    work.sorting = false;
    work.other = {};
    return true;
}


std::string readings_text(const charset::page_ranking& ranking) {
    std::string out;
    for (std::size_t i = 0; i < ranking.count; ++i) {
        const charset::page_reading& r = ranking.readings[i];
        for (std::size_t k = 0; k < r.count; ++k) out += (k == 0 ? "" : ",") + std::string(r.pages[k]->name);
        char fit[16];
        *put_fit(fit, r) = '\0';
        out += std::string("\t") + r.pages[0]->purpose + "\t" + fit + "\t";
        char text[40 * 3 + 8];
        char* end = charset::put_text(text, r.sample, r.sample_length, charset::screen_table(*r.pages[0]));
        out.append(text, end);
        out += "\n";
    }
    return out;
}

const char* row_text(char* end) {
    *end = '\0';
    return file.row;
}

// A save under way (web_save_start, web_save_next).
// It is a snapshot: the records and their order as they were when it
// started, whatever the view or the code page become meanwhile.
struct save_work {
    output_spec spec;
    bool shown = false;
    std::vector<std::uint32_t> records;  // the records shown, when those are saved
    std::string name;
    row_writer write = nullptr;
    charset::text_table text;
    std::size_t next = 0, total = 0;
    bool opened = false, closed = true;
};
save_work saving;

// The guess from the records read so far, once they fill the sample or are
// all there is; the page, its words and the readings follow it.
void sample_more() {
    if (!file.sampling) return;
    const bool full = charset::sample_records(file.bytes.get() + file.sampled * dir_entry_bytes, records() - file.sampled);
    file.sampled = records();
    file.sampling = !full && file.have < file.size;
    charset::page_ranking ranking;
    const charset::page_guess guess = charset::guess_from_sample(&ranking);
    file.page = guess.page != nullptr ? guess.page : &charset::default_codepage;
    file.screen = charset::screen_table(*file.page);
    char line[message_room + 64];
    file.messages.assign(line, put_guess_words(line, guess));
    file.told_partial = false;  // told again below the new words
    // Unsure: the readings side by side, as quorl --guess shows them.
    file.readings = guess.sure ? std::string() : readings_text(ranking);
}

// Once the whole file is there, a partial record at its end is told, once.
void tell_partial() {
    if (file.have != file.size || file.have % dir_entry_bytes == 0 || file.told_partial) return;
    char line[message_room];
    file.messages.append(line, put_partial_words(line, file.have % dir_entry_bytes));
    file.told_partial = true;
}

}  // namespace

extern "C" {

// Room for a file of `size` bytes; the script copies them in as they are read.
unsigned char* web_input(std::size_t size) {
    // Nothing under way goes on with another file.
    work = {};
    saving = {};
    file.bytes.reset();
    file = {};
    file.size = size;
    file.bytes.reset(static_cast<unsigned char*>(std::malloc(size + text_run::read_slack)));
    if (!file.bytes) return nullptr;
    std::memset(file.bytes.get() + size, 0, text_run::read_slack);
    return file.bytes.get();
}

// The file as far as it is read, `name` as given, read in `page` ("auto",
// or any name --codepage takes). Returns the number of whole records, or
// -1 for a page quorl does not read. With "auto", the page is guessed from
// the records read so far, and again as more are read until the sample is
// full, as the command line's guess reads ahead; the script calls this once
// it has the first 1,024 records or the whole file, and then makes the view
// (web_view_start).
long web_open(std::size_t have, const char* name, const char* page) {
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
        charset::start_sample();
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
// there, a partial record at its end is told.
long web_more(std::size_t have) {
    const std::size_t before = records();
    file.have = have;
    sample_more();
    // In file order the new records only join the end; any other view the
    // script makes anew once the file is read.
    if (file.order == 0 && !file.descending && file.filter.empty() && !file.filter_impossible)
        for (std::size_t i = before; i < records(); ++i) file.view.push_back(static_cast<std::uint32_t>(i));
    tell_partial();
    return static_cast<long>(records());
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
    static std::string words;
    std::vector<char> line(std::strlen(subject) + message_room);
    words.assign(line.data(), put_page_words(line.data(), static_cast<page_words>(what), subject));
    return words.c_str();
}
// The page's words as it works (messages.hpp's page_news); `a` and `b`
// are counts, as JavaScript numbers.
const char* web_news(int what, const char* subject, double a, double b) {
    static std::string words;
    std::vector<char> line(std::strlen(subject) + message_room);
    words.assign(line.data(), put_page_news(line.data(), static_cast<page_news>(what), subject,
                                            static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)));
    return words.c_str();
}
const char* web_page() { return file.page->name; }

// The listing as quorl --utf8 writes it: the heading, a row, the count line.
const char* web_listing_heading() {
    static std::string heading;
    heading = std::string(listing_heading_start) + file.name + listing_heading_end;
    return heading.c_str();
}

const char* web_listing_row(std::size_t i) { return row_text(format_text_row(file.row, entry(i), file.screen)); }

const char* web_listing_end() { return row_text(put_count_line(file.row, records())); }

// Record i for the table, as the listing shows it: the record's number,
// the file number in hexadecimal, From, To (control bytes as the screen's
// glyphs), the date and time, the UTC time stamp, the size, the title;
// separated by U+001F, which no field holds.
const char* web_table_row(std::size_t i) {
    const dir_entry e = entry(i);
    char* out = file.row;
    auto text = [&](const char* field, std::size_t span) {
        out = charset::put_text(out, reinterpret_cast<const unsigned char*>(field), text_length(field, span),
                                file.screen);
        *out++ = '\x1f';
    };
    out = digits::put_decimal(out, std::uint64_t{i});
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
    return row_text(out - 1);
}

// The records shown: sorted on `column` (0 record, 1 file number, 2 From,
// 3 To, 4 time, 5 size, 6 title), keeping those whose text holds `filter`.
// The records shown, made in steps: web_view_start, then web_view_step
// until it returns 1 (each step does at most `budget` records' work).
// `bare`: the filter finds text whatever its accents too.
void web_view_start(int column, int descending, const char* filter, int bare) {
    file.order = column;
    file.descending = descending != 0;
    set_filter(filter, bare != 0);
    start_view();
}

int web_view_step(std::size_t budget) { return view_step(budget) ? 1 : 0; }

std::size_t web_view_size() { return file.view.size(); }

std::uint32_t web_view_record(std::size_t at) { return file.view[at]; }

// Where record `record` is in the view, or -1 when it is not shown.
long web_view_find(std::size_t record) {
    if (file.order == 0 && file.filter.empty() && !file.filter_impossible)
        return record < file.view.size() ? static_cast<long>(file.descending ? file.view.size() - 1 - record : record)
                                         : -1;
    const auto at = std::find(file.view.begin(), file.view.end(), static_cast<std::uint32_t>(record));
    return at == file.view.end() ? -1 : static_cast<long>(at - file.view.begin());
}

// Where the filter matched in record i's field (2 From, 3 To, 6 Title): its
// first byte times 256 plus the byte after it, or -1. Each byte is one
// character on the screen.
long web_match(std::size_t i, int column) {
    if (file.filter.empty() || file.filter_impossible) return -1;
    make_byte_folds();
    const dir_entry e = entry(i);
    const found f = column == 2 ? find_in(e.from, from_bytes) : column == 3 ? find_in(e.to, to_bytes)
                                                                            : find_in(e.title, title_bytes);
    return f.first == f.end ? -1 : static_cast<long>(f.first * 256 + f.end);
}

// A name as the page shows it: controls and bidirectional controls as "?".
const char* web_shown(const char* name) {
    static std::string text;
    shown_on shown(display::utf8, name);
    text = shown.c_str();
    return text.c_str();
}

// A save made in pieces, so that the page stays responsive and the module
// holds one piece at a time: web_save_start with the save's form (0 the
// listing as --utf8 writes it, 1 --json, 2 --csv; `shown`: the records
// shown, in their order), then web_save_next until it returns 0; each piece
// is at web_output. The bytes are those the command line writes.

std::size_t web_save_start(int format, int bom, int separator, int escape_formulas, int raw, int shown) {
    saving = {};
    output_spec& spec = saving.spec;
    spec.format = format == 1 ? output_format::json : format == 2 ? output_format::csv : output_format::listing;
    spec.shown = format == 0 ? display::utf8 : display::stored;
    spec.style.bom = bom != 0;
    spec.style.separator = static_cast<char>(separator);
    spec.style.escape_formulas = escape_formulas != 0;
    spec.style.raw = raw != 0;
    // The table and the line writer the command line's stream takes.
    make_table(spec, *file.page, saving.text);
    saving.write = line_writer(spec);
    saving.shown = shown != 0 && format != 0;
    if (saving.shown) saving.records = file.view;
    saving.name = file.name;
    saving.total = saving.shown ? saving.records.size() : records();
    saving.closed = false;
    return saving.total;
}

std::size_t web_save_next(std::size_t most) {
    file.output.clear();
    if (saving.closed) return 0;
    std::vector<char> row(std::max({json_row_room, csv_row_room, text_row_room, count_line_room}) +
                          csv_header_room + saving.name.size() + 64);
    auto add = [](const char* from, const char* to) { file.output.insert(file.output.end(), from, to); };
    const output_format format = saving.spec.format;
    if (!saving.opened) {
        saving.opened = true;
        if (format == output_format::listing) {
            const std::string heading = std::string(listing_heading_start) + saving.name + listing_heading_end;
            add(heading.data(), heading.data() + heading.size());
        } else if (format == output_format::csv) {
            add(row.data(), put_csv_header(row.data(), saving.spec.style));
        }
    }
    const std::size_t end = std::min(saving.total, saving.next + most);
    for (; saving.next < end; ++saving.next) {
        const std::uint32_t i = saving.shown ? saving.records[saving.next] : static_cast<std::uint32_t>(saving.next);
        add(row.data(), saving.write(row.data(), entry(i), digits::decimal_count(i), saving.text, saving.spec.style));
    }
    if (saving.next == saving.total) {
        saving.closed = true;
        saving.records = {};
        if (format == output_format::listing) add(row.data(), put_count_line(row.data(), saving.total));
    }
    return file.output.size();
}

const unsigned char* web_output() { return file.output.data(); }

}  // extern "C"
