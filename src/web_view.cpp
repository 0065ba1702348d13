// The browser page's view: the records kept by the filter (case and
// accents folded as people read them) in the order of a column (text
// collated as people sort it), made in steps.
#include "web_view.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <tuple>

#include "collation_data.hpp"
#include "fold_data.hpp"
#include "utf8.hpp"
#include "web_model.hpp"

namespace web {

namespace {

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
// A text to be found, folded as the records are, and its pages' folds.
struct text_filter {
    std::u16string q;
    bool impossible = false;  // it is no text: nothing holds it
    page_folds pages[std::tuple_size_v<decltype(codepage_data::pages)>];
};
// The filter (From, To or Title), and each column's own: text for From, To,
// Title and File, a range for Record, File number, Date and Size.
text_filter any;
text_filter of_column[8];
struct number_range {
    bool on = false;
    long long lo = 0, hi = 0;
};
number_range ranges[8];
// The File filter's answer for each file of the archive.
std::vector<unsigned char> parts_kept;

const page_folds& make_byte_folds(text_filter& f, const charset::codepage& page) {
    page_folds& p = f.pages[page_index(page)];
    if (p.made) return p;
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = b < 0x80 ? b : page.upper[b - 0x80];
        p.folds[b].count = static_cast<unsigned char>(fold(c, file.filter_bare, p.folds[b].to));
    }
    for (unsigned b = 0; b < 256; ++b)
        p.may_start[b] = !f.q.empty() &&
                         std::find(p.folds[b].to, p.folds[b].to + p.folds[b].count, f.q[0]) !=
                             p.folds[b].to + p.folds[b].count;
    p.made = true;
    return p;
}

// Where the text is first found in a field: the bytes [first, end), or
// first == end when it is not.
struct found {
    std::size_t first = 0, end = 0;
};
found find_in(const page_folds& page, const std::u16string& q, const char* field, std::size_t span) {
    const bool* may_start = page.may_start;
    const byte_fold* byte_folds = page.folds;
    const std::size_t n = text_length(field, span), m = q.size();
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
    const char16_t* text = q.data();
    for (std::size_t at = 0; at + m <= length; ++at) {
        if (folded[at] != text[0]) continue;
        std::size_t k = 1;
        while (k < m && folded[at + k] == text[k]) ++k;
        if (k == m) return {from[at], std::size_t{from[at + m - 1]} + 1u};
    }
    return {};
}

// A field of a text column: where it starts in the record, and its bytes.
struct field_place {
    std::size_t at, span;
};
field_place place_of(int column) {
    return column == 2 ? field_place{48, from_bytes} : column == 3 ? field_place{68, to_bytes} : field_place{8, title_bytes};
}

bool field_holds(text_filter& f, std::size_t i, int column) {
    const page_folds& page = make_byte_folds(f, page_of(i));
    const field_place p = place_of(column);
    const char* field = reinterpret_cast<const char*>(file.bytes.get() + i * dir_entry_bytes + p.at);
    const found at = find_in(page, f.q, field, p.span);
    return at.first != at.end;
}

long long number(std::size_t i, int column);

bool kept(std::size_t i) {
    if (any.impossible) return false;
    if (file.only >= 0 && file.owner[i] != static_cast<std::uint32_t>(file.only)) return false;
    if (file.column_filters) {
        for (int column : {0, 1, 4, 5}) {
            const number_range& r = ranges[column];
            if (!r.on) continue;
            const long long n = column == 0 && file.archive ? static_cast<long long>(i - file.parts[file.owner[i]].first)
                                                            : number(i, column);
            if (n < r.lo || n > r.hi) return false;
        }
        for (int column : {2, 3, 6}) {
            text_filter& f = of_column[column];
            if (f.impossible) return false;
            if (!f.q.empty() && !field_holds(f, i, column)) return false;
        }
        if (of_column[7].impossible) return false;
        if (!of_column[7].q.empty() && (!file.archive || file.owner[i] >= parts_kept.size() || !parts_kept[file.owner[i]]))
            return false;
    }
    if (any.q.empty()) return true;
    return field_holds(any, i, 2) || field_holds(any, i, 3) || field_holds(any, i, 6);
}

// Text as typed (UTF-8, composed), folded as the records are.
void fold_text(const char* typed, bool bare, text_filter& f) {
    f.q.clear();
    f.impossible = false;
    for (page_folds& p : f.pages) p.made = false;
    const auto* p = reinterpret_cast<const unsigned char*>(typed);
    std::size_t n = std::strlen(typed);
    while (n != 0) {
        const std::size_t length = utf8_sequence_length(p, n);
        if (length == 0) {
            f.impossible = true;
            return;
        }
        const char32_t c = utf8_code_point(p, length);
        // No code page holds a character beyond the BMP.
        if (c > 0xFFFF) {
            f.impossible = true;
            return;
        }
        char16_t to[3];
        const std::size_t count = fold(c, bare, to);
        f.q.append(to, count);
        p += length;
        n -= length;
    }
    // A field holds at most 40 bytes, three characters each once folded.
    if (f.q.size() > title_bytes * 3) f.impossible = true;
}

// A file's name folded as the filter is: whether it holds the File filter.
bool name_holds(const std::string& name, const std::u16string& q) {
    std::u16string folded;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    std::size_t n = name.size();
    while (n != 0) {
        std::size_t length = utf8_sequence_length(p, n);
        char32_t c = U'\uFFFD';
        if (length == 0) length = 1;
        else c = utf8_code_point(p, length);
        char16_t to[3];
        folded.append(to, fold(c > 0xFFFF ? U'\uFFFD' : c, file.filter_bare, to));
        p += length;
        n -= length;
    }
    return folded.find(q) != std::u16string::npos;
}

// Each file's place among the archive's files in the natural order of
// their names (file2 before file10), for the File column's sort.
std::vector<std::uint32_t> part_rank;

// Names compared as people read numbers in them: runs of digits by their
// value, the rest byte by byte; equal ones by their bytes.
bool natural_before(const std::string& x, const std::string& y) {
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < x.size() && j < y.size()) {
        if (digit(x[i]) && digit(y[j])) {
            std::size_t ei = i, ej = j;
            while (ei < x.size() && x[ei] == '0') ++ei;
            while (ej < y.size() && y[ej] == '0') ++ej;
            std::size_t ni = ei, nj = ej;
            while (ni < x.size() && digit(x[ni])) ++ni;
            while (nj < y.size() && digit(y[nj])) ++nj;
            if (ni - ei != nj - ej) return ni - ei < nj - ej;
            const int c = x.compare(ei, ni - ei, y, ej, nj - ej);
            if (c != 0) return c < 0;
            i = ni;
            j = nj;
            continue;
        }
        if (x[i] != y[j]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[j]);
        ++i;
        ++j;
    }
    if ((i < x.size()) != (j < y.size())) return j < y.size();
    return x < y;
}
void rank_parts() {
    std::vector<std::uint32_t> order(file.parts.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(order.begin(), order.end(),
                     [](std::uint32_t a, std::uint32_t b) { return natural_before(file.parts[a].name, file.parts[b].name); });
    part_rank.assign(order.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) part_rank[order[k]] = static_cast<std::uint32_t>(k);
}

// Each record's sort key, read once rather than at every comparison: a
// number column's number, or the first four letters' primary weights of
// the sorted text packed in one number (ranked among every page's weights,
// 0 for the text's end), most comparisons ending on them without the full
// text's. Empty when the weights do not fit 16 bits each, or past a few
// million records.
std::vector<std::uint64_t> sort_keys;
int keyed_column = -1;
std::vector<std::uint32_t> primaries;  // every page's weights, sorted, once

void make_sort_keys(int column) {
    keyed_column = -1;
    sort_keys.clear();
    if (records() > 4000000) return;
    // A number column: its numbers side by side, read once.
    if (column == 1 || column == 4 || column == 5) {
        sort_keys.assign(records(), 0);
        for (const std::uint32_t i : file.view) sort_keys[i] = static_cast<std::uint64_t>(number(i, column) + (1LL << 32));
        keyed_column = column;
        return;
    }
    if (column != 2 && column != 3 && column != 6) return;
    if (primaries.empty()) {
        for (const collation_data::page& p : collation_data::pages) primaries.insert(primaries.end(), p.primary.begin(), p.primary.end());
        std::sort(primaries.begin(), primaries.end());
        primaries.erase(std::unique(primaries.begin(), primaries.end()), primaries.end());
    }
    // Past a few million records the keys' memory is better left to the
    // file and its saves: those are sorted on the full text alone.
    if (primaries.size() >= 0xFFFF || records() > 4000000) return;
    const field_place p = place_of(column);
    // Each page's byte to its rank, made once a view.
    std::vector<std::array<std::uint16_t, 256>> ranks(collation_data::pages.size());
    for (std::size_t k = 0; k < ranks.size(); ++k)
        for (unsigned b = 0; b < 256; ++b)
            ranks[k][b] = static_cast<std::uint16_t>(
                std::lower_bound(primaries.begin(), primaries.end(), collation_data::pages[k].primary[b]) - primaries.begin() + 1);
    sort_keys.assign(records(), 0);
    for (const std::uint32_t i : file.view) {
        const auto& rank = ranks[page_index(page_of(i))];
        const auto* x = file.bytes.get() + std::size_t{i} * dir_entry_bytes + p.at;
        const std::size_t n = std::min<std::size_t>(4, text_length(reinterpret_cast<const char*>(x), p.span));
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < 4; ++k) key = key << 16 | (k < n ? rank[x[k]] : 0u);
        sort_keys[i] = key;
    }
    keyed_column = column;
}

// -1, 0 or 1 as record a comes before, with or after record b on `column`.
int compare_on(int column, std::uint32_t a, std::uint32_t b) {
    if (column == keyed_column && sort_keys[a] != sort_keys[b]) return sort_keys[a] < sort_keys[b] ? -1 : 1;
    if (column == 2 || column == 3 || column == 6) {
        // As people sort text: by letters whatever their accents and case,
        // then by accents, then by case.
        // Each record by its own page's weights.
        const collation_data::page& wx = collation_data::pages[page_index(page_of(a))];
        const collation_data::page& wy = collation_data::pages[page_index(page_of(b))];
        const field_place p = place_of(column);
        const auto* x = file.bytes.get() + std::size_t{a} * dir_entry_bytes + p.at;
        const auto* y = file.bytes.get() + std::size_t{b} * dir_entry_bytes + p.at;
        const std::size_t nx = text_length(reinterpret_cast<const char*>(x), p.span);
        const std::size_t ny = text_length(reinterpret_cast<const char*>(y), p.span);
        const std::size_t n = std::min(nx, ny);
        for (std::size_t i = 0; i < n; ++i)
            if (wx.primary[x[i]] != wy.primary[y[i]]) return wx.primary[x[i]] < wy.primary[y[i]] ? -1 : 1;
        if (nx != ny) return nx < ny ? -1 : 1;
        for (std::size_t i = 0; i < n; ++i)
            if (wx.minor[x[i]] != wy.minor[y[i]]) return wx.minor[x[i]] < wy.minor[y[i]] ? -1 : 1;
        return 0;
    }
    if (column == 7) {
        // By the files' names in natural order, then within a file.
        if (!file.archive || part_rank.size() != file.parts.size()) return 0;
        const std::uint32_t x = part_rank[file.owner[a]], y = part_rank[file.owner[b]];
        return x == y ? 0 : x < y ? -1 : 1;
    }
    // Record: the file's order (an archive's, file after file).
    if (column == 0) return a == b ? 0 : a < b ? -1 : 1;
    const long long x = number(a, column), y = number(b, column);
    return x == y ? 0 : x < y ? -1 : 1;
}

// Whether record a comes before record b in the view's order: its column,
// then the second column asked for, each ascending or descending; equal
// ones in file order.
bool comes_before(std::uint32_t a, std::uint32_t b) {
    int c = compare_on(file.order, a, b);
    if (c != 0) return file.descending ? c > 0 : c < 0;
    if (file.then >= 0) {
        c = compare_on(file.then, a, b);
        if (c != 0) return file.then_descending ? c > 0 : c < 0;
    }
    // Equal ones stay in file order: the merge is stable.
    return false;
}

// Whether the view's order is the records' own: by Record, no second column.
bool in_file_order() { return file.order == 0 && file.then < 0; }

// Each text column's filter as typed, folded anew with each view.
std::string typed_columns[8];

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
    sort_keys = {};
    keyed_column = -1;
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
        if (in_file_order()) {
            if (file.descending) std::reverse(file.view.begin(), file.view.end());
            return true;
        }
        work.sorting = true;
        make_sort_keys(file.order);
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
    sort_keys = {};
    keyed_column = -1;
    return true;
}


}  // namespace

void view_start(int column, bool descending, const char* filter, bool bare) {
    file.order = column;
    file.descending = descending;
    file.filter_bare = bare;
    fold_text(filter, bare, any);
    file.filter = any.q;
    file.filter_impossible = any.impossible;
    // The columns' texts folded again: "ignore accents" may have changed.
    file.column_filters = false;
    for (int k = 0; k < 8; ++k) {
        if (ranges[k].on) file.column_filters = true;
        if (k == 2 || k == 3 || k == 6 || k == 7) {
            fold_text(typed_columns[k].c_str(), bare, of_column[k]);
            if (!of_column[k].q.empty() || of_column[k].impossible) file.column_filters = true;
        }
    }
    parts_kept.assign(file.parts.size(), 0);
    if (!of_column[7].q.empty())
        for (std::size_t k = 0; k < file.parts.size(); ++k) parts_kept[k] = name_holds(file.parts[k].name, of_column[7].q);
    if (file.archive && (file.order == 7 || file.then == 7)) rank_parts();
    start_view();
}

void view_then(int column, bool descending) {
    file.then = column >= 0 && column <= 7 && column != file.order ? column : -1;
    file.then_descending = descending;
}

void view_column_text(int column, const char* typed) {
    if (column == 2 || column == 3 || column == 6 || column == 7) typed_columns[column] = typed;
}

void view_column_range(int column, bool on, long long lo, long long hi) {
    if (column == 0 || column == 1 || column == 4 || column == 5) ranges[column] = {on, lo, hi};
}

bool view_more(std::size_t budget) { return view_step(budget); }

long view_find(std::size_t record) {
    if (in_file_order() && file.filter.empty() && !file.filter_impossible && file.only < 0 && !file.column_filters)
        return record < file.view.size() ? static_cast<long>(file.descending ? file.view.size() - 1 - record : record)
                                         : -1;
    const auto at = std::find(file.view.begin(), file.view.end(), static_cast<std::uint32_t>(record));
    return at == file.view.end() ? -1 : static_cast<long>(at - file.view.begin());
}

long match(std::size_t i, int column) {
    // The column's own filter marks its match; else the filter's.
    text_filter& f = (column == 2 || column == 3 || column == 6) && !of_column[column].q.empty() ? of_column[column] : any;
    if (f.q.empty() || f.impossible) return -1;
    const page_folds& page = make_byte_folds(f, page_of(i));
    const field_place p = place_of(column);
    const found at = find_in(page, f.q, reinterpret_cast<const char*>(file.bytes.get() + i * dir_entry_bytes + p.at), p.span);
    return at.first == at.end ? -1 : static_cast<long>(at.first * 256 + at.end);
}

void view_stop() { work = {}; }

}  // namespace web
