// The browser page's view: the records kept by the filter (case and
// accents folded as people read them) in the order of a column (text
// collated as people sort it), made in steps.
#include "web_view.hpp"

#include <algorithm>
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


}  // namespace

void view_start(int column, bool descending, const char* filter, bool bare) {
    file.order = column;
    file.descending = descending;
    set_filter(filter, bare);
    start_view();
}

bool view_more(std::size_t budget) { return view_step(budget); }

long view_find(std::size_t record) {
    if ((file.order == 0 || file.order == 7) && file.filter.empty() && !file.filter_impossible && file.only < 0)
        return record < file.view.size() ? static_cast<long>(file.descending ? file.view.size() - 1 - record : record)
                                         : -1;
    const auto at = std::find(file.view.begin(), file.view.end(), static_cast<std::uint32_t>(record));
    return at == file.view.end() ? -1 : static_cast<long>(at - file.view.begin());
}

long match(std::size_t i, int column) {
    if (file.filter.empty() || file.filter_impossible) return -1;
    const page_folds& page = make_byte_folds(page_of(i));
    const dir_entry e = entry(i);
    const found f = column == 2   ? find_in(page, e.from, from_bytes)
                    : column == 3 ? find_in(page, e.to, to_bytes)
                                  : find_in(page, e.title, title_bytes);
    return f.first == f.end ? -1 : static_cast<long>(f.first * 256 + f.end);
}

void view_stop() { work = {}; }

}  // namespace web
