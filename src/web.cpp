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
#include "summary.hpp"
#include "terminal.hpp"
#include "text_run.hpp"

namespace {

// Memory that is not cleared first: a large file is written over at once.
struct free_bytes {
    void operator()(unsigned char* p) const { std::free(p); }
};

// One file of an archive (several files chosen, or a folder): its records
// [first, first + count) of the records held, read in its own page.
struct part {
    std::string name;   // as given, for the exports' file field
    std::string shown;  // as it may be shown
    std::size_t first = 0, count = 0;
    const charset::codepage* page = &charset::default_codepage;
    charset::text_table screen;
    guess_state guess = guess_state::given;
    file_summary summary;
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
    // An archive: its files, in order, their records one after another
    // (a partial record at a file's end is not kept), and the file each
    // record is from; `only`, the file the view keeps, or -1 for all.
    bool archive = false;
    std::vector<part> parts;
    std::vector<std::uint32_t> owner;
    long only = -1;
    char row[json_row_room > text_row_room ? json_row_room + 1 : text_row_room + 1];
};

loaded file;

std::size_t records() { return file.have / dir_entry_bytes; }

dir_entry entry(std::size_t i) { return decode_dir_entry(file.bytes.get() + i * dir_entry_bytes); }

const charset::codepage& page_of(std::size_t i) { return file.archive ? *file.parts[file.owner[i]].page : *file.page; }
const charset::text_table& screen_of(std::size_t i) {
    return file.archive ? file.parts[file.owner[i]].screen : file.screen;
}
// A record's index within its own file.
std::size_t index_of(std::size_t i) { return file.archive ? i - file.parts[file.owner[i]].first : i; }
std::size_t page_index(const charset::codepage& page) {
    return static_cast<std::size_t>(&page - codepage_data::pages.data());
}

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
// Each page's, as an archive's files are read in pages of their own; with
// the bytes whose fold holds the filter's first character: a field without
// one is passed over at once.
struct page_folds {
    byte_fold folds[256];
    bool may_start[256];
    bool made = false;
};
page_folds folds_of[std::tuple_size_v<decltype(codepage_data::pages)>];

// Made again whenever the filter changes (set_filter).
const page_folds& make_byte_folds(const charset::codepage& page) {
    page_folds& p = folds_of[page_index(page)];
    if (p.made) return p;
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = b < 0x80 ? b : page.upper[b - 0x80];
        p.folds[b].count = static_cast<unsigned char>(fold(c, file.filter_bare, p.folds[b].to));
    }
    for (unsigned b = 0; b < 256; ++b)
        p.may_start[b] = !file.filter.empty() &&
                         std::find(p.folds[b].to, p.folds[b].to + p.folds[b].count, file.filter[0]) !=
                             p.folds[b].to + p.folds[b].count;
    p.made = true;
    return p;
}

// Where the filter is first found in a field: the bytes [first, end), or
// first == end when it is not.
struct found {
    std::size_t first = 0, end = 0;
};
found find_in(const page_folds& page, const char* field, std::size_t span) {
    const bool* may_start = page.may_start;
    const byte_fold* byte_folds = page.folds;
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

bool field_holds(const page_folds& page, const char* field, std::size_t span) {
    const found f = find_in(page, field, span);
    return f.first != f.end;
}

bool kept(std::size_t i) {
    if (file.filter_impossible) return false;
    if (file.only >= 0 && file.owner[i] != static_cast<std::uint32_t>(file.only)) return false;
    if (file.filter.empty()) return true;
    const page_folds& page = make_byte_folds(page_of(i));
    const dir_entry e = entry(i);
    return field_holds(page, e.from, from_bytes) || field_holds(page, e.to, to_bytes) ||
           field_holds(page, e.title, title_bytes);
}

// The filter as typed (UTF-8, composed), folded as the records are.
void set_filter(const char* typed, bool bare) {
    file.filter.clear();
    file.filter_bare = bare;
    file.filter_impossible = false;
    for (page_folds& p : folds_of) p.made = false;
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
}

// Whether record a comes before record b in the view's order, equal ones
// in file order, ascending or descending.
bool comes_before(std::uint32_t a, std::uint32_t b) {
    const int column = file.order;
    if (file.descending) std::swap(a, b);
    if (column == 2 || column == 3 || column == 6) {
        // As people sort text: by letters whatever their accents and case,
        // then by accents, then by case.
        // Each record by its own page's weights.
        const collation_data::page& wx = collation_data::pages[page_index(page_of(a))];
        const collation_data::page& wy = collation_data::pages[page_index(page_of(b))];
        const std::size_t at = column == 2 ? 48 : column == 3 ? 68 : 8;
        const std::size_t span = column == 2 ? from_bytes : column == 3 ? to_bytes : title_bytes;
        const auto* x = file.bytes.get() + std::size_t{a} * dir_entry_bytes + at;
        const auto* y = file.bytes.get() + std::size_t{b} * dir_entry_bytes + at;
        const std::size_t nx = text_length(reinterpret_cast<const char*>(x), span);
        const std::size_t ny = text_length(reinterpret_cast<const char*>(y), span);
        const std::size_t n = std::min(nx, ny);
        for (std::size_t i = 0; i < n; ++i)
            if (wx.primary[x[i]] != wy.primary[y[i]]) return wx.primary[x[i]] < wy.primary[y[i]];
        if (nx != ny) return nx < ny;
        for (std::size_t i = 0; i < n; ++i)
            if (wx.minor[x[i]] != wy.minor[y[i]]) return wx.minor[x[i]] < wy.minor[y[i]];
        return false;
    }
    if (column == 0 || column == 7) return a < b;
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
        if (file.order == 0 || file.order == 7) {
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
    // An archive's: the file under way, whether its heading is written; the
    // exports' file fields of each file, and each page's table.
    std::size_t part = 0;
    bool part_opened = false;
    std::vector<std::string> prefixes;
    charset::text_table tables[std::tuple_size_v<decltype(codepage_data::pages)>];
    bool table_made[std::tuple_size_v<decltype(codepage_data::pages)>] = {};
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

// The time stamps' years, for the chart: year and count, in year order.
std::vector<std::pair<int, std::uint64_t>> years;

void count_years(std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        const auto t = static_cast<std::int32_t>(load_le32(file.bytes.get() + i * dir_entry_bytes + time_at));
        char iso[iso_time_length];
        put_iso_time(iso, t);
        const int year = (iso[0] - '0') * 1000 + (iso[1] - '0') * 100 + (iso[2] - '0') * 10 + (iso[3] - '0');
        auto at = std::lower_bound(years.begin(), years.end(), year,
                                   [](const std::pair<int, std::uint64_t>& y, int v) { return y.first < v; });
        if (at == years.end() || at->first != year) at = years.insert(at, {year, 0});
        ++at->second;
    }
}

// An archive's file read in `page` ("auto": its own guess).
bool read_part_in(part& f, const char* page) {
    if (std::strcmp(page, "auto") == 0) {
        const charset::page_guess guess =
            charset::guess_codepage(file.bytes.get() + f.first * dir_entry_bytes, f.count);
        f.page = guess.page != nullptr ? guess.page : &charset::default_codepage;
        f.guess = guess.page == nullptr ? guess_state::ascii : guess.sure ? guess_state::sure : guess_state::unsure;
    } else {
        f.page = charset::find_codepage(page);
        if (f.page == nullptr) return false;
        f.guess = guess_state::given;
    }
    f.screen = charset::screen_table(*f.page);
    return true;
}

// A save's next lines from an archive, as quorl --each writes them: every
// file's listing or lines in turn, or the records shown in their order,
// each line beginning with its file's fields.
void save_archive_lines(std::size_t most, char* row) {
    auto add = [](const char* from, const char* to) { file.output.insert(file.output.end(), from, to); };
    const output_format format = saving.spec.format;
    const std::size_t under = format == output_format::json ? 1 : 0;
    auto line = [&](std::size_t i) {
        const part& f = file.parts[file.owner[i]];
        const std::size_t k = page_index(*f.page);
        if (!saving.table_made[k]) {
            make_table(saving.spec, *f.page, saving.tables[k]);
            saving.table_made[k] = true;
        }
        if (format == output_format::listing) {
            add(row, saving.write(row, entry(i), digits::decimal_count(i - f.first), saving.tables[k], saving.spec.style));
            return;
        }
        const std::string& prefix = saving.prefixes[file.owner[i]];
        char* end = saving.write(row + prefix.size() - under, entry(i), digits::decimal_count(i - f.first),
                                 saving.tables[k], saving.spec.style);
        std::memcpy(row, prefix.data(), prefix.size());
        add(row, end);
    };
    if (saving.shown) {
        const std::size_t end = std::min(saving.total, saving.next + most);
        for (; saving.next < end; ++saving.next) line(saving.records[saving.next]);
        if (saving.next == saving.total) saving.closed = true;
        return;
    }
    while (most != 0 && saving.part < file.parts.size()) {
        const part& f = file.parts[saving.part];
        if (!saving.part_opened) {
            saving.part_opened = true;
            if (format == output_format::listing) {
                const std::string heading = std::string(listing_heading_start) + f.shown + listing_heading_end;
                add(heading.data(), heading.data() + heading.size());
            }
            saving.next = f.first;
        }
        const std::size_t end = std::min(f.first + f.count, saving.next + most);
        most -= end - saving.next;
        for (; saving.next < end; ++saving.next) line(saving.next);
        if (saving.next < f.first + f.count) return;
        if (format == output_format::listing) add(row, put_count_line(row, f.count));
        saving.part_opened = false;
        ++saving.part;
    }
    if (saving.part < file.parts.size()) return;
    saving.closed = true;
    if (format == output_format::listing && file.parts.size() > 1)
        add(row, put_files_count_line(row, records(), file.parts.size()));
}

// Words made by `put` about `subject`, held until the next words are
// asked for.
template <typename Put>
const char* words_about(const char* subject, Put put) {
    static std::string words;
    std::vector<char> line(std::strlen(subject) + message_room);
    words.assign(line.data(), put(line.data()));
    return words.c_str();
}

}  // namespace

extern "C" {

unsigned char* web_input(std::size_t size);

// Room for an archive of `size` bytes in all; each file's bytes are copied
// in at web_archive_next, then told by web_archive_add.
unsigned char* web_archive_input(std::size_t size) {
    unsigned char* at = web_input(size);
    file.archive = true;
    years.clear();
    return at;
}

// Where the next file's bytes go: after the whole records of those before.
std::size_t web_archive_next() { return file.have; }

// The file just copied in, `size` bytes, named `name` (as given or found),
// read in `page` ("auto": its own guess). Returns the records held in all,
// or -1 for a page quorl does not read.
long web_archive_add(std::size_t size, const char* name, const char* page) {
    part f;
    f.name = name;
    f.shown = shown_on(display::utf8, name).c_str();
    f.first = records();
    f.count = size / dir_entry_bytes;
    if (!read_part_in(f, page)) return -1;
    const std::size_t partial = size % dir_entry_bytes;
    if (partial != 0) {
        // Told with the file's name: a part of an archive.
        char line[message_room];
        file.messages += "'" + f.shown + "': ";
        file.messages.append(line, put_partial_words(line, partial));
    }
    file.have += f.count * dir_entry_bytes;
    file.size = file.have;
    const auto* t = file.bytes.get() + f.first * dir_entry_bytes + time_at;
    for (std::size_t i = 0; i < f.count; ++i, t += dir_entry_bytes) {
        const auto stamp = static_cast<std::int32_t>(load_le32(t));
        if (stamp < f.summary.first) f.summary.first = stamp;
        if (stamp > f.summary.last) f.summary.last = stamp;
    }
    f.summary.records = f.count;
    count_years(f.first, f.count);
    file.owner.resize(records(), static_cast<std::uint32_t>(file.parts.size()));
    file.parts.push_back(std::move(f));
    if (file.name.empty()) file.name = file.parts.front().shown;
    if (file.order == 0 && !file.descending && file.filter.empty() && !file.filter_impossible && file.only < 0)
        for (std::size_t i = file.parts.back().first; i < records(); ++i) file.view.push_back(static_cast<std::uint32_t>(i));
    return static_cast<long>(records());
}

// Every file of the archive read again in `page`; the script makes the
// view anew. -1 for a page quorl does not read.
long web_archive_page(const char* page) {
    for (part& f : file.parts)
        if (!read_part_in(f, page)) return -1;
    file.page = file.parts.empty() ? &charset::default_codepage : file.parts.front().page;
    file.view.clear();
    return static_cast<long>(records());
}

// The view keeps only the records of file `k`, or every file's with -1;
// the script makes it anew.
void web_archive_only(long k) { file.only = k; }

std::size_t web_part_count() { return file.parts.size(); }

// File k for the page's summary, separated by U+001F: its name as shown,
// its records, its first and last date ("-" with none), its page, how the
// page came ("sure", "unsure", "ascii" or "" for a page given), its first
// record's place among all.
const char* web_part_info(std::size_t k) {
    static std::string info;
    const part& f = file.parts[k];
    char iso[iso_time_length + 1];
    auto date = [&](std::int32_t t) {
        if (f.count == 0) return std::string("-");
        put_iso_time(iso, t);
        return std::string(iso, 10);
    };
    info = f.shown + "\x1f" + std::to_string(f.count) + "\x1f" + date(f.summary.first) + "\x1f" + date(f.summary.last) +
           "\x1f" + f.page->name + "\x1f" +
           (f.guess == guess_state::sure     ? "sure"
            : f.guess == guess_state::unsure ? "unsure"
            : f.guess == guess_state::ascii  ? "ascii"
                                             : "") +
           "\x1f" + std::to_string(f.first);
    return info.c_str();
}

// The summary as quorl --summary writes it.
const char* web_summary() {
    static std::string text;
    text.clear();
    const bool guessed = !file.parts.empty() && file.parts.front().guess != guess_state::given;
    file_summary total;
    std::vector<char> line(summary_room + files_count_line_room);
    text.append(line.data(), put_summary_heading(line.data(), guessed));
    for (const part& f : file.parts) {
        line.resize(f.shown.size() + summary_room);
        text.append(line.data(), put_summary_row(line.data(), f.summary, f.page->name, f.guess, f.shown.c_str()));
        total.add(f.summary);
    }
    text.append(line.data(), put_summary_total(line.data(), total, guessed, file.parts.size()));
    return text.c_str();
}

// The records of each year of their time stamps, a line each: "1994 2".
const char* web_years() {
    static std::string text;
    text.clear();
    for (const auto& [year, count] : years) text += std::to_string(year) + " " + std::to_string(count) + "\n";
    return text.c_str();
}

// The listing's lines for file k of an archive: its heading and count line.
const char* web_part_heading(std::size_t k) {
    static std::string heading;
    heading = std::string(listing_heading_start) + file.parts[k].shown + listing_heading_end;
    return heading.c_str();
}
const char* web_part_end(std::size_t k) { return row_text(put_count_line(file.row, file.parts[k].count)); }
const char* web_archive_end() { return row_text(put_files_count_line(file.row, records(), file.parts.size())); }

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
    return words_about(subject, [&](char* at) { return put_page_words(at, static_cast<page_words>(what), subject); });
}
// The page's words as it works (messages.hpp's page_news); `a` and `b`
// are counts, as JavaScript numbers.
const char* web_news(int what, const char* subject, double a, double b) {
    return words_about(subject, [&](char* at) {
        return put_page_news(at, static_cast<page_news>(what), subject, static_cast<std::uint64_t>(a),
                             static_cast<std::uint64_t>(b));
    });
}
const char* web_page() { return file.page->name; }
// The page's words about an archive (messages.hpp's archive_news).
const char* web_archive_news(int what, const char* subject, double a, double b) {
    return words_about(subject, [&](char* at) {
        return put_archive_news(at, static_cast<archive_news>(what), subject, static_cast<std::uint64_t>(a),
                                static_cast<std::uint64_t>(b));
    });
}

// The listing as quorl --utf8 writes it: the heading, a row, the count line.
const char* web_listing_heading() {
    static std::string heading;
    heading = std::string(listing_heading_start) + file.name + listing_heading_end;
    return heading.c_str();
}

const char* web_listing_row(std::size_t i) { return row_text(format_text_row(file.row, entry(i), screen_of(i))); }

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
    if ((file.order == 0 || file.order == 7) && file.filter.empty() && !file.filter_impossible && file.only < 0)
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
    const page_folds& page = make_byte_folds(page_of(i));
    const dir_entry e = entry(i);
    const found f = column == 2   ? find_in(page, e.from, from_bytes)
                    : column == 3 ? find_in(page, e.to, to_bytes)
                                  : find_in(page, e.title, title_bytes);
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
    if (file.archive) {
        spec.style.files = true;
        for (const part& f : file.parts) {
            std::string prefix(std::max(json_file_room(f.name.size()), csv_file_room(f.name.size())), '\0');
            bool well_formed = true;
            char* end = spec.format == output_format::json
                            ? put_json_file_fields(prefix.data(), f.name.data(), f.name.size(), f.page->name,
                                                   guess_word(f.guess), false, well_formed)
                            : put_csv_file_fields(prefix.data(), f.name.data(), f.name.size(), f.page->name,
                                                  guess_word(f.guess), spec.style, display::stored, well_formed);
            prefix.resize(static_cast<std::size_t>(end - prefix.data()));
            saving.prefixes.push_back(std::move(prefix));
        }
    }
    saving.name = file.name;
    saving.total = saving.shown ? saving.records.size() : records();
    saving.closed = false;
    return saving.total;
}

std::size_t web_save_next(std::size_t most) {
    file.output.clear();
    if (saving.closed) return 0;
    std::size_t longest = saving.name.size();
    for (const std::string& prefix : saving.prefixes) longest = std::max(longest, prefix.size());
    std::vector<char> row(std::max({json_row_room, csv_row_room, text_row_room, count_line_room, files_count_line_room}) +
                          csv_header_room + longest + 64);
    auto add = [](const char* from, const char* to) { file.output.insert(file.output.end(), from, to); };
    const output_format format = saving.spec.format;
    if (!saving.opened) {
        saving.opened = true;
        if (format == output_format::listing && !file.archive) {
            const std::string heading = std::string(listing_heading_start) + saving.name + listing_heading_end;
            add(heading.data(), heading.data() + heading.size());
        } else if (format == output_format::csv) {
            add(row.data(), put_csv_header(row.data(), saving.spec.style));
        }
    }
    if (file.archive) {
        save_archive_lines(most, row.data());
        if (saving.closed) saving.records = {};
        return file.output.size();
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
