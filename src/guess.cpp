// The code-page guess.
//
// The model. Each language the pages were written for has a table of what
// a letter pair costs: -ln P(class | class before it), from its gettext
// translations (tools/guessdata.py). The classes are the 26 ASCII letters in
// either case; the boundary (anything else in ASCII); decoration (box
// drawing, blocks and shades, costed alike in every language); the
// language's own letters beyond ASCII; a letter or a symbol it uses now and
// then; and a character it never has. A candidate is a language in one of
// its pages: it gives each byte from 0x80 up a class, and a cost within it.
//
// Where each byte goes: records with no text byte from 0x80 up are passed
// over (counted only). In the others, every byte of From, To and Title up
// to its first NUL is a token: itself from 0x80 up or as an ASCII letter,
// the boundary otherwise (a run of it as one). Pairs of tokens with a byte
// from 0x80 up are kept in order, record by record; pairs of ASCII tokens
// are counted by class.
//
// Costs. A candidate costs its language's ASCII pairs (each at the lower of
// its cost and English's, so that English words beside native ones cost
// nothing), and each record's pairs in its language or, at `switch_cost`
// more, in the page's language that fits that record best. A page costs its
// best candidate, plus `capital_after_small` for each capital after a small
// letter in a pair with a byte from 0x80 up (naÍve), `box_change` for
// decoration that changes character, and `not_english` when most records
// are all ASCII and English was not written in the page.
//
// The search. Every cost only grows as pairs are added, and each pair costs
// at least what the page's cheapest candidate can make of it: a page's cost
// so far and that least for the rest is a bound below its whole cost. The
// page of the lowest bound is costed on until it is whole and still lowest:
// the guess names the page of the lowest whole cost, the figure --guess
// shows, and a page is left only once its bound shows it cannot come first.
// Of the pages that read the sample alike, the first written for the
// language read is named.
//
// Certainty. Against the rival, the best page that reads the sample
// otherwise, only the bytes the two read otherwise (telling bytes) count:
// the pairs with one, their shapes and capitals. The guess is unsure when
// those cost the rival less than `margin` more (twice that when the sample
// holds one byte from 0x80 up in all), when one telling byte alone is a
// letter in one page and a symbol in the other and its shapes put the rival
// less than `lone_symbol_margin` behind,
// or when the best reading costs more than `fit` a pair (random bytes cost
// more).
#include "guess.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "digits.hpp"
#include "dir_entry.hpp"
#include "guess_data.hpp"

namespace charset {

namespace {

constexpr std::size_t page_count = codepage_data::pages.size();
constexpr unsigned ascii_classes = guess_data::boundary + 1;
// ASCII tokens are their classes, a capital 32 above its small letter, so
// that a pair of them indexes the sample's counts by shifts alone.
static_assert(guess_data::boundary < 32);
// The token of the boundary: no field holds a NUL before its end.
constexpr unsigned char boundary_token = guess_data::boundary;



// Each byte's token: itself from 0x80 up; an ASCII letter as its class (0
// to 25 small, 32 to 57 capital); the boundary otherwise.
constexpr std::array<unsigned char, 256> tokens = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        t[b] = b >= 0x80               ? static_cast<unsigned char>(b)
               : b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a')
               : b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(ascii_stride + b - 'A')
                                      : boundary_token;
    }
    return t;
}();

// The class of each ASCII token.
constexpr std::array<unsigned char, 128> ascii_classes_of = [] {
    std::array<unsigned char, 128> k{};
    for (unsigned t = 0; t < 128; ++t) k[t] = static_cast<unsigned char>(t % ascii_stride < ascii_classes ? t % ascii_stride : guess_data::boundary);
    return k;
}();

// Any byte from 0x80 up among the n bytes at p, eight at a time.
bool any_high(const unsigned char* p, std::size_t n) {
    std::uint64_t all = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) all |= digits::load_le64(reinterpret_cast<const char*>(p + i));
    for (; i < n; ++i) all |= p[i];
    return (all & 0x8080808080808080) != 0;
}

// The field's text is kept when it holds a byte from 0x80 up that no field
// before it held: the first such byte is at `at`.
void keep_field(text_sample& sample, const unsigned char* field, std::size_t n, std::size_t at) {
    if (sample.field_count == 128) return;  // one a byte: never past 128
    const auto kept = static_cast<unsigned char>(sample.field_count++);
    std::memcpy(sample.fields[kept], field, n);
    sample.field_lengths[kept] = static_cast<unsigned char>(n);
    for (std::size_t i = at; i < n; ++i)
        if (field[i] >= 0x80 && sample.found[field[i] - 0x80] == 0) sample.first_field[field[i] - 0x80] = kept;
}

// The shape token of a byte: itself from 0x80 up, its shape below.
unsigned char shape_token(unsigned char b) { return b >= 0x80 ? b : guess_data::ascii_shapes[b]; }

// The shape steps beside the byte from 0x80 up at i of a field's n bytes:
// from the character before it, and to the character after it when that is
// in ASCII (one from 0x80 up takes the step as its own). Taken as the
// field's pairs are, so that its bytes are gone through once.
void add_shapes(text_sample& sample, std::uint32_t& count, const unsigned char* field, std::size_t n, std::size_t i) {
    if (count + 2 > text_sample::shape_capacity) return;
    std::size_t at = i;
    while (at > 0 && field[at - 1] == ' ') --at;
    // Spaces at the edge are no spacing.
    sample.shape_before[count] = at == 0 ? 0 : static_cast<std::uint16_t>(shape_token(field[at - 1]) * 2 + (at != i));
    sample.shape_next[count++] = field[i];
    at = i + 1;
    while (at < n && field[at] == ' ') ++at;
    if (at < n && field[at] >= 0x80) return;
    sample.shape_before[count] = static_cast<std::uint16_t>(field[i] * 2 + (at != i + 1 && at != n));
    sample.shape_next[count++] = at == n ? 0 : shape_token(field[at]);
}

// Pairs with a byte from 0x80 up are kept in order; pairs of ASCII tokens
// are counted. Runs of the boundary count as one, and a field begins and
// ends with it. `n` bytes: the field's text.
constexpr unsigned ascii_row = 2 * ascii_stride;  // a row of the sample's ASCII pairs: either case
static_assert(2 * ascii_stride <= 0x80 && 4 * ascii_stride * ascii_stride == sizeof(text_sample::ascii) / sizeof(std::uint16_t));
void add_field(text_sample& sample, const unsigned char* field, std::size_t n) {
    // The counts in locals: stores through the sample's arrays could touch
    // them, as far as the compiler knows.
    std::uint32_t count = sample.count, high = sample.high, shapes = sample.shape_count;
    std::uint16_t* const ascii = sample.ascii;
    unsigned before = boundary_token;
    auto keep = [&count, &sample](unsigned x, unsigned y) {
        if (count == text_sample::capacity) return;
        sample.first[count] = static_cast<unsigned char>(x);
        sample.second[count++] = static_cast<unsigned char>(y);
    };
    bool kept = false;
    // The text with a byte from 0x80 up after it, which ends a run of ASCII
    // as one within it does: the run's loop needs no other test.
    static_assert(from_bytes <= title_bytes && to_bytes <= title_bytes);
    unsigned char text[title_bytes + 1];
    // A field's first title_bytes bytes are all in its record, whatever the
    // field: a copy of that many is a few moves.
    static_assert(to_at + title_bytes <= dir_entry_bytes && from_at + title_bytes <= dir_entry_bytes);
    std::memcpy(text, field, title_bytes);
    text[n] = 0x80;
    std::size_t i = 0;
    while (i < n) {
        unsigned t = tokens[text[i]];
        if ((t | before) < 0x80) {
            // Most bytes: ASCII after ASCII, counted, in a loop of their own.
            // A run of the boundary is counted too, as the pair of two
            // boundaries, which costs nothing and counts as no pair.
            do {
                ++ascii[before * ascii_row + t];
                before = t;
                t = tokens[text[++i]];
            } while (t < 0x80);
            continue;
        }
        if (t >= 0x80) {
            if (!kept && sample.found[t - 0x80] == 0) {
                sample.count = count;
                keep_field(sample, field, n, i);
                kept = true;
            }
            ++high;
            ++sample.found[t - 0x80];
            add_shapes(sample, shapes, field, n, i);
        }
        if (t != boundary_token || before != boundary_token) keep(before, t);
        before = t;
        ++i;
    }
    if (before >= 0x80) keep(before, boundary_token);
    else ++ascii[before * ascii_row + boundary_token];
    sample.count = count;
    sample.shape_count = shapes;
    sample.high = high;
}

// Each language's cost of each pair of ASCII classes, at the lower of its
// own and English's (English words beside native ones cost nothing), or
// English's alone for a language of another script (its words in ASCII are
// English's, and its own few would make Latin text cheap); two boundaries
// in a row cost nothing, for they are one.
constexpr std::size_t ascii_pairs = ascii_classes * ascii_classes;
struct ascii_pair_costs {
    std::int16_t cost[ascii_pairs];
};
constexpr std::array<ascii_pair_costs, guess_data::languages.size()> ascii_costs = [] {
    std::array<ascii_pair_costs, guess_data::languages.size()> t{};
    const guess_data::language& english = guess_data::languages[0];
    for (std::size_t l = 0; l < guess_data::languages.size(); ++l) {
        const guess_data::language& language = guess_data::languages[l];
        for (unsigned x = 0; x < ascii_classes; ++x)
            for (unsigned y = 0; y < ascii_classes; ++y) {
                const unsigned char own = language.cost[x * language.classes + y];
                const unsigned char en = english.cost[x * english.classes + y];
                t[l].cost[x * ascii_classes + y] = x == guess_data::boundary && y == guess_data::boundary ? std::int16_t{0}
                                                   : own < en && language.latin ? std::int16_t{own}
                                                              : std::int16_t{en};
            }
    }
    return t;
}();

// The least any language's ASCII pairs cost: what a page's cost has of them
// at least, before its languages are costed.
constexpr ascii_pair_costs least_ascii_costs = [] {
    ascii_pair_costs t{};
    for (std::size_t k = 0; k < ascii_pairs; ++k) {
        t.cost[k] = ascii_costs[0].cost[k];
        for (const ascii_pair_costs& l : ascii_costs) t.cost[k] = l.cost[k] < t.cost[k] ? l.cost[k] : t.cost[k];
    }
    return t;
}();

// The sample's counts of pairs of ASCII classes, side by side, in 16 bits:
// each text byte of the sample's records makes at most one.
static_assert(guess_most_sampled * (text_fields_end - text_fields_begin + 3) < 32768);
void ascii_counts(const text_sample& sample, std::int16_t (&counts)[ascii_pairs]) {
    for (unsigned x = 0; x < ascii_classes; ++x)
        for (unsigned y = 0; y < ascii_classes; ++y)
            counts[x * ascii_classes + y] = static_cast<std::int16_t>(
                sample.ascii[x * ascii_row + y] + sample.ascii[x * ascii_row + ascii_stride + y] +
                sample.ascii[(ascii_stride + x) * ascii_row + y] + sample.ascii[(ascii_stride + x) * ascii_row + ascii_stride + y]);
}

bool has(const std::array<unsigned char, 16>& bits, unsigned b) { return (bits[b / 8] >> (b % 8) & 1) != 0; }

// For each byte from 0x80 up, the pages that read it as box drawing, one bit
// a page.
static_assert(page_count <= 32);
constexpr std::array<std::uint32_t, 128> box_pages = [] {
    std::array<std::uint32_t, 128> m{};
    for (std::size_t p = 0; p < page_count; ++p)
        for (unsigned b = 0; b < 128; ++b)
            if ((guess_data::letters[p].box[b / 8] >> (b % 8) & 1) != 0) m[b] |= std::uint32_t{1} << p;
    return m;
}();

// For each token, the pages that read it as a small letter, a capital, box
// drawing: one bit a page. ASCII letters are letters in every page.
struct token_pages {
    std::uint32_t small[256], capital[256], box[256];
};
constexpr token_pages pages_of = [] {
    token_pages t{};
    for (unsigned k = 0; k < 26; ++k) {
        t.small[k] = (std::uint32_t{1} << page_count) - 1;
        t.capital[ascii_stride + k] = t.small[k];
    }
    for (std::size_t p = 0; p < page_count; ++p)
        for (unsigned b = 0; b < 128; ++b) {
            const guess_data::page_letters& l = guess_data::letters[p];
            t.small[0x80 + b] |= (std::uint32_t{l.small[b / 8]} >> (b % 8) & 1u) << p;
            t.capital[0x80 + b] |= (std::uint32_t{l.capital[b / 8]} >> (b % 8) & 1u) << p;
            t.box[0x80 + b] |= (std::uint32_t{l.box[b / 8]} >> (b % 8) & 1u) << p;
        }
    return t;
}();

// What each page's reading costs beyond its classes: capitals after small
// letters, and decoration that changes from one character to another; in
// one pass for every page.
void page_costs(const text_sample& sample, std::uint32_t (&costs)[page_count]) {
    std::uint32_t capitals[page_count] = {}, changes[page_count] = {};
    for (std::size_t i = 0; i < sample.count; ++i) {
        const unsigned char x = sample.first[i], y = sample.second[i];
        for (std::uint32_t c = pages_of.small[x] & pages_of.capital[y]; c != 0; c &= c - 1) ++capitals[std::countr_zero(c)];
        for (std::uint32_t c = x != y ? pages_of.box[x] & pages_of.box[y] : 0; c != 0; c &= c - 1) ++changes[std::countr_zero(c)];
    }
    for (std::size_t p = 0; p < page_count; ++p)
        costs[p] = capitals[p] * guess_data::capital_after_small + changes[p] * guess_data::box_change;
}

// Each page's shape of every shape token: a byte from 0x80 up as the page
// reads it; below, a token is its shape already. `row`: of a step's first
// token twice over and its spacing, where its row of costs begins.
struct page_shape_table {
    unsigned char of[256];
    std::uint16_t row[512];
};
constexpr std::array<page_shape_table, page_count> page_shapes = [] {
    std::array<page_shape_table, page_count> t{};
    for (std::size_t p = 0; p < page_count; ++p) {
        for (unsigned b = 0; b < 256; ++b)
            t[p].of[b] = b >= 0x80 ? guess_data::letters[p].shape[b - 0x80] : static_cast<unsigned char>(b % 16);
        for (unsigned k = 0; k < 512; ++k) t[p].row[k] = static_cast<std::uint16_t>((t[p].of[k / 2] * 2 + k % 2) * 16);
    }
    return t;
}();

// What each page's reading of the sample's shape steps costs.
void shape_costs(const text_sample& sample, std::uint32_t (&costs)[page_count]) {
    const std::uint32_t n = sample.shape_count;
    for (std::size_t p = 0; p < page_count; ++p) {
        const page_shape_table& table = page_shapes[p];
        std::uint32_t sum = 0;
        for (std::uint32_t k = 0; k < n; ++k)
            sum += guess_data::shape_cost[table.row[sample.shape_before[k]] + table.of[sample.shape_next[k]]];
        costs[p] = sum;
    }
}

constexpr std::size_t candidates = guess_data::candidates.size();

// Each candidate's class of every token, and what a token from 0x80 up
// costs among the characters of its class (0 below), made anew for each
// guess by two copies each: a pair then costs two loads and an add.
struct token_classes {
    unsigned char of[256];
    unsigned char own[256];
};
token_classes classes[candidates];

void make_classes() {
    for (std::size_t i = 0; i < candidates; ++i) {
        std::memcpy(classes[i].of, ascii_classes_of.data(), 128);
        std::memcpy(classes[i].of + 128, guess_data::candidates[i].high.data(), 128);
        std::memset(classes[i].own, 0, 128);
        std::memcpy(classes[i].own + 128, guess_data::candidates[i].own.data(), 128);
    }
}

// Each record's pages that read one box-drawing character alone in it
// (one bit a page), and each twin candidate's cost of each record, kept as
// `classes` is.
std::uint32_t lone_boxes[text_sample::most_records];
// Where in guess_data::least each pair's least cost is.
std::uint16_t least_at[text_sample::capacity];
// The pairs with a byte that tells two pages apart.
static_assert(text_sample::capacity <= 65536);
std::uint16_t telling_pairs[text_sample::capacity];
std::uint32_t telling_ends[text_sample::most_records];
// Of each page, what the records from each on add at least.
std::uint32_t still_to_come[page_count][text_sample::most_records + 1];
std::uint32_t record_costs[candidates][text_sample::most_records];

// Candidate i's cost of records r0 to r1 of the sample, into record_costs:
// each pair's cost in the language, and its second token's own cost, so
// that each byte from 0x80 up is counted once; and what a box-drawing
// character alone in the record costs page p.
void cost_records(const text_sample& sample, std::size_t i, std::uint32_t r0, std::uint32_t r1, std::size_t p) {
    const guess_data::language& language = guess_data::languages[guess_data::candidates[i].language];
    const unsigned char* of = classes[i].of;
    const unsigned char* own = classes[i].own;
    const unsigned char* cost = language.cost;
    const unsigned n = language.classes;
    std::uint32_t k = r0 == 0 ? 0 : sample.ends[r0 - 1];
    for (std::uint32_t r = r0; r < r1; ++r) {
        std::uint32_t sum = (lone_boxes[r] >> p & 1) != 0 ? guess_data::lone_box : 0;
        for (const std::uint32_t to = sample.ends[r]; k < to; ++k) {
            const unsigned char x = sample.first[k], y = sample.second[k];
            sum += std::uint32_t{cost[of[x] * n + of[y]]} + own[y];
        }
        record_costs[i][r] = sum;
    }
}

// What the pairs at `telling` cost page p, each record's in the language of
// the page that makes least of them (`ends`: where each record's end in
// the list).
std::uint32_t telling_cost(const text_sample& sample, std::size_t begin, std::size_t end, const std::uint16_t* telling,
                           const std::uint32_t* ends) {
    std::uint32_t total = 0;
    for (std::uint32_t r = 0, from = 0; r < sample.records; from = ends[r++]) {
        if (from == ends[r]) continue;
        std::uint32_t least = UINT32_MAX;
        for (std::size_t i = begin; i < end; ++i) {
            const guess_data::language& language = guess_data::languages[guess_data::candidates[i].language];
            const unsigned char* of = classes[i].of;
            const unsigned char* own = classes[i].own;
            std::uint32_t sum = 0;
            for (std::uint32_t k = from; k < ends[r]; ++k) {
                const unsigned char x = sample.first[telling[k]], y = sample.second[telling[k]];
                sum += std::uint32_t{language.cost[of[x] * language.classes + of[y]]} + own[y];
            }
            least = sum < least ? sum : least;
        }
        total += least;
    }
    return total;
}

// The two pages give every byte of the sample the same character.
bool read_alike(const text_sample& sample, const codepage& a, const codepage& b) {
    for (unsigned i = 0; i < 128; ++i)
        if (sample.found[i] != 0 && a.upper[i] != b.upper[i]) return false;
    return true;
}

bool written_for(std::size_t p, std::size_t language) {
    for (const guess_data::candidate& c : guess_data::candidates)
        if (c.page == p && c.language == language) return true;
    return false;
}

// The page named for a reading that page p gives as language `language`:
// of the pages that read the sample alike, the first written for that
// language (a Danish text is 850 or 865, never 775), or, for text with no
// letter beyond ASCII (frames, rules) or a language none of them was
// written for, the first of them.
std::size_t named_page(const text_sample& sample, std::size_t p, std::size_t language) {
    const codepage& reading = codepage_data::pages[p];
    bool letters = false;
    for (unsigned b = 0; b < 128 && !letters; ++b) letters = sample.found[b] != 0 && has(guess_data::letters[p].letter, b);
    std::size_t first = page_count;
    for (std::size_t q = 0; q < page_count; ++q) {
        if (!read_alike(sample, codepage_data::pages[q], reading)) continue;
        if (!letters || written_for(q, language)) return q;
        if (first == page_count) first = q;
    }
    return first;
}

// The first kept field that pages a and b read differently: the sample
// that shows how their readings differ. The first field when none does.
std::size_t differing_field(const text_sample& sample, const codepage& a, const codepage& b) {
    std::size_t field = 0;
    bool any = false;
    for (unsigned i = 0; i < 128; ++i) {
        if (sample.found[i] == 0 || a.upper[i] == b.upper[i]) continue;
        if (!any || sample.first_field[i] < field) field = sample.first_field[i];
        any = true;
    }
    return field;
}

bool english_page(std::size_t p) {
    for (const guess_data::candidate& c : guess_data::candidates)
        if (c.page == p && c.language == 0) return true;
    return false;
}

// The sum of products of n 16-bit numbers.
std::uint32_t dot(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += std::int32_t{a[k]} * b[k];
    return static_cast<std::uint32_t>(sum);
}

// The readings side by side: pages that read the sample alike form one,
// costed as the best of them; the best first, then `other` (the rival the
// guess names), then the rest by cost; the first page of the first two as
// the guess names them. Each reading's sample is a field it
// reads otherwise than the best one does.
void rank(const text_sample& sample, page_ranking& ranking, const std::uint32_t (&costs)[page_count], const std::size_t (&page_best)[page_count],
          std::size_t best, std::size_t best_named, std::size_t other, std::size_t other_named) {
    std::uint64_t pairs = sample.count;
    for (std::uint32_t times : sample.ascii) pairs += times;
    pairs -= sample.ascii[boundary_token * ascii_row + boundary_token];  // runs of the boundary: no pairs
    bool placed[page_count] = {};
    while (ranking.count < page_ranking::most) {
        std::size_t p = page_count;
        if (ranking.count == 0) {
            p = best;
        } else if (ranking.count == 1 && other != page_count) {
            p = other;
        } else {
            for (std::size_t q = 0; q < page_count; ++q)
                if (!placed[q] && (p == page_count || costs[q] < costs[p])) p = q;
        }
        if (p == page_count) break;
        page_reading& r = ranking.readings[ranking.count++];
        const std::size_t named = ranking.count == 1                       ? best_named
                                  : ranking.count == 2 && p == other ? other_named
                                                                     : named_page(sample, p, guess_data::candidates[page_best[p]].language);
        r.count = 0;
        r.pages[r.count++] = &codepage_data::pages[named];
        std::uint32_t cost = costs[p];
        for (std::size_t q = 0; q < page_count; ++q) {
            if (placed[q] || !read_alike(sample, codepage_data::pages[q], codepage_data::pages[p])) continue;
            placed[q] = true;
            if (costs[q] < cost) cost = costs[q];
            if (q != named) r.pages[r.count++] = &codepage_data::pages[q];
        }
        r.fit_thousandths = static_cast<std::uint32_t>((std::uint64_t{cost} * 1000 / guess_data::scale + pairs / 2) / pairs);
        const std::size_t against = ranking.count == 1 ? (other != page_count ? other : best) : best;
        const std::size_t field = differing_field(sample, codepage_data::pages[p], codepage_data::pages[against]);
        r.sample_length = sample.field_lengths[field];
        std::memcpy(r.sample, sample.fields[field], r.sample_length);
    }
    // The figures to the tenth, or finer where two that differ would look
    // the same.
    unsigned decimals = 1;
    auto shown = [&decimals](std::uint32_t v) {
        const std::uint32_t unit = decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
        return (v + unit / 2) / unit;
    };
    for (bool alike = true; alike && decimals < 3;) {
        alike = false;
        for (std::size_t i = 0; i < ranking.count; ++i)
            for (std::size_t j = i + 1; j < ranking.count; ++j) {
                const std::uint32_t a = ranking.readings[i].fit_thousandths, b = ranking.readings[j].fit_thousandths;
                alike = alike || (a != b && shown(a) == shown(b));
            }
        if (alike) ++decimals;
    }
    for (std::size_t i = 0; i < ranking.count; ++i) ranking.readings[i].decimals = decimals;
}

}  // namespace

void start_sample(text_sample& sample) {
    sample.count = 0;
    sample.records = 0;
    sample.ascii_records = 0;
    sample.looked = 0;
    sample.high = 0;
    sample.field_count = 0;
    sample.shape_count = 0;
    std::memset(sample.ascii, 0, sizeof sample.ascii);
    std::memset(sample.found, 0, sizeof sample.found);
    // Until a guess says otherwise, any byte from 0x80 up matters.
    for (bool& m : sample.unseen_matters) m = true;
}

bool sample_enough(const text_sample& sample) {
    return sample.high >= guess_enough || sample.records >= text_sample::most_records || sample.count >= guess_most_pairs;
}

bool sample_full(const text_sample& sample) { return sample_enough(sample) || sample.looked >= guess_most_records; }

bool sample_records(text_sample& sample, const unsigned char* records, std::size_t count) {
    for (std::size_t r = 0; r < count && !sample_full(sample); ++r) {
        const unsigned char* record = records + r * dir_entry_bytes;
        ++sample.looked;
        // A field's text is its bytes before the first NUL: what follows is
        // what the program that wrote the record left in its buffer.
        const std::size_t from = text_length(reinterpret_cast<const char*>(record + from_at), from_bytes);
        const std::size_t to = text_length(reinterpret_cast<const char*>(record + to_at), to_bytes);
        const std::size_t title = text_length(reinterpret_cast<const char*>(record + title_at), title_bytes);
        const bool high_from = any_high(record + from_at, from), high_to = any_high(record + to_at, to),
                   high_title = any_high(record + title_at, title);
        if (!high_from && !high_to && !high_title) {
            ++sample.ascii_records;
            continue;
        }
        // Of the record, its fields with text beyond ASCII: a handle or an
        // English title beside a name tells little of the language the name
        // is in, and costs the sample its bytes.
        if (high_from) add_field(sample, record + from_at, from);
        if (high_to) add_field(sample, record + to_at, to);
        if (high_title) add_field(sample, record + title_at, title);
        sample.ends[sample.records++] = sample.count;
    }
    return sample_full(sample);
}

bool unseen_matters(const text_sample& sample, unsigned char b) { return b >= 0x80 && sample.unseen_matters[b - 0x80]; }

page_guess guess_from_sample(text_sample& sample, page_ranking* ranking) {
    page_guess guess;
    guess.sure = true;  // until found otherwise: ASCII reads alike everywhere
    if (ranking != nullptr) ranking->count = 0;
    if (sample.high == 0) {
        // Every page is in the running; later text is read in the first.
        for (unsigned b = 0; b < 128; ++b) {
            bool matters = false;
            for (const codepage& p : codepage_data::pages) matters = matters || p.upper[b] != default_codepage.upper[b];
            sample.unseen_matters[b] = matters;
        }
        return guess;
    }

    // A candidate's cost: its language's ASCII pairs, and each record in
    // that language, or in another of the page's at `switch_cost` more (a
    // loanword in an English title, a Russian title among Ukrainian ones).
    // A page costs what its best candidate does, over the whole sample.
    //
    // Every cost only grows as records are added, so a page's cost so far
    // is a bound below its whole cost: the page with the lowest bound is
    // costed on, until it is whole and still lowest. A page is costed no
    // further only once its bound shows it cannot come first; what the
    // guess names is the lowest whole cost, the figure --guess shows.
    make_classes();
    std::uint32_t shapes[page_count];
    shape_costs(sample, shapes);
    std::int16_t counts[ascii_pairs];
    ascii_counts(sample, counts);
    // Each language's ASCII pairs, costed when a page of it is first costed
    // on: until then, its pages' bounds leave them out.
    std::uint32_t language_costs[guess_data::languages.size()];
    bool language_costed[guess_data::languages.size()] = {};
    // Where most records are in ASCII (English titles, a loanword or a name
    // among them), a little more for the pages English was not written in.
    const bool mostly_ascii = sample.ascii_records > sample.records;
    std::uint32_t totals[candidates];
    for (std::size_t i = 0; i < candidates; ++i) {
        const std::size_t p = guess_data::candidates[i].page;
        totals[i] = shapes[p] + (mostly_ascii && !english_page(p) ? guess_data::not_english : 0);
    }
    // Each page's candidates, in the order of guess_data::candidates.
    std::size_t first_of[page_count + 1] = {};
    for (const guess_data::candidate& c : guess_data::candidates) ++first_of[c.page + 1];
    for (std::size_t p = 0; p < page_count; ++p) first_of[p + 1] += first_of[p];
    // A language in pages that read the sample alike costs the same in each:
    // each record is costed for the first of them (its twin) only.
    std::size_t group[page_count];  // the first page that reads the sample as this one does
    for (std::size_t p = 0; p < page_count; ++p) {
        group[p] = p;
        for (std::size_t q = 0; q < p && group[p] == p; ++q)
            if (group[q] == q && read_alike(sample, codepage_data::pages[q], codepage_data::pages[p])) group[p] = q;
    }
    std::size_t twin[candidates];
    std::uint32_t cached[candidates] = {};  // records of the twin's costs kept
    for (std::size_t i = 0; i < candidates; ++i) {
        twin[i] = i;
        const guess_data::candidate& c = guess_data::candidates[i];
        for (std::size_t j = 0; j < i && twin[i] == i; ++j) {
            const guess_data::candidate& d = guess_data::candidates[j];
            if (d.language == c.language && group[d.page] == group[c.page]) twin[i] = j;
        }
    }
    // The pages that read one box-drawing character alone in each record.
    for (std::uint32_t r = 0, from = 0; r < sample.records; from = sample.ends[r++]) {
        std::uint32_t once = 0, twice = 0;
        for (std::uint32_t k = from; k < sample.ends[r]; ++k) {
            const unsigned char y = sample.second[k];
            if (y < 0x80) continue;
            twice |= once & box_pages[y - 0x80];
            once |= box_pages[y - 0x80];
        }
        lone_boxes[r] = once & ~twice;
    }
    // What the records from each on add at least to a page: each pair at the
    // least any of the page's candidates can make of it.
    for (std::uint32_t k = 0; k < sample.count; ++k) {
        const unsigned char x = sample.first[k], y = sample.second[k];
        least_at[k] = static_cast<std::uint16_t>(x < 0x80   ? ascii_classes_of[x] * 128u + (y - 0x80u)
                                                 : y < 0x80 ? guess_data::least_out_of + (x - 0x80u) * ascii_classes + ascii_classes_of[y]
                                                            : guess_data::least_after_any + (y - 0x80u));
    }
    for (std::size_t p = 0; p < page_count; ++p) {
        const unsigned char* least = guess_data::least[p].data();
        still_to_come[p][sample.records] = 0;
        for (std::uint32_t r = sample.records; r-- > 0;) {
            std::uint32_t sum = still_to_come[p][r + 1];
            for (std::uint32_t k = r == 0 ? 0 : sample.ends[r - 1]; k < sample.ends[r]; ++k) sum += least[least_at[k]];
            still_to_come[p][r] = sum;
        }
    }
    // Before a page's languages are costed, their ASCII pairs cost at least
    // what they do in the language they cost least in.
    const std::uint32_t least_ascii = dot(counts, least_ascii_costs.cost, ascii_pairs);
    std::uint32_t at[page_count] = {};  // records costed
    bool started[page_count] = {};  // its languages' ASCII pairs costed, its bounds made
    std::uint32_t extras[page_count];  // beyond the classes: added once whole
    page_costs(sample, extras);
    bool whole[page_count] = {};
    std::uint32_t costs[page_count];  // the bound; once whole, the cost
    std::size_t page_best[page_count];  // the candidate that costs it
    auto settle_bound = [&](std::size_t p) {
        costs[p] = UINT32_MAX;
        for (std::size_t i = first_of[p]; i < first_of[p + 1]; ++i) {
            if (totals[i] < costs[p]) {
                costs[p] = totals[i];
                page_best[p] = i;
            }
        }
        costs[p] += (whole[p] ? 0 : still_to_come[p][at[p]]) + (started[p] ? 0 : least_ascii);
    };
    for (std::size_t p = 0; p < page_count; ++p) settle_bound(p);
    // Costs page p on while its bound is at most `limit`.
    auto advance = [&](std::size_t p, std::uint32_t limit) {
        const std::size_t begin = first_of[p], end = first_of[p + 1];
        while (!whole[p] && costs[p] <= limit) {
            const std::uint32_t r = at[p];
            if (!started[p]) {
                for (std::size_t i = begin; i < end; ++i) {
                    const std::size_t l = guess_data::candidates[i].language;
                    if (!language_costed[l]) language_costs[l] = dot(counts, ascii_costs[l].cost, ascii_pairs);
                    language_costed[l] = true;
                    totals[i] += language_costs[l];
                }
                started[p] = true;
            } else if (r == sample.records) {
                // What is beyond the classes.
                for (std::size_t i = begin; i < end; ++i) totals[i] += extras[p];
                whole[p] = true;
            } else {
                // A few records at a time: costing on past the limit is
                // only slower, never wrong.
                const std::uint32_t last = r + 16 < sample.records ? r + 16 : sample.records;
                for (std::size_t i = begin; i < end; ++i) {
                    const std::size_t t = twin[i];
                    if (cached[t] < last) cost_records(sample, t, cached[t], last, p);
                    cached[t] = cached[t] < last ? last : cached[t];
                }
                for (std::uint32_t k = r; k < last; ++k) {
                    std::uint32_t least = UINT32_MAX;
                    for (std::size_t i = begin; i < end; ++i) least = record_costs[twin[i]][k] < least ? record_costs[twin[i]][k] : least;
                    least += guess_data::switch_cost;
                    for (std::size_t i = begin; i < end; ++i) totals[i] += record_costs[twin[i]][k] < least ? record_costs[twin[i]][k] : least;
                }
                at[p] = last;
            }
            settle_bound(p);
        }
    };
    // The page of the lowest whole cost among those `in` holds (the first
    // in the order of the pages on a tie); page_count when it holds none.
    auto lowest = [&](const bool (&in)[page_count]) {
        for (;;) {
            std::size_t p = page_count;
            std::uint32_t next = UINT32_MAX;
            for (std::size_t q = 0; q < page_count; ++q) {
                if (!in[q]) continue;
                if (p == page_count || costs[q] < costs[p]) {
                    if (p != page_count) next = costs[p];
                    p = q;
                } else if (costs[q] < next) {
                    next = costs[q];
                }
            }
            if (p == page_count || whole[p]) return p;
            advance(p, next);
        }
    };
    if (ranking != nullptr)
        for (std::size_t p = 0; p < page_count; ++p) advance(p, UINT32_MAX);
    bool every[page_count];
    for (bool& in : every) in = true;
    const std::size_t best = lowest(every);
    const codepage& best_page = codepage_data::pages[best];
    const std::size_t named = named_page(sample, best, guess_data::candidates[page_best[best]].language);
    guess.page = &codepage_data::pages[named];

    // The best of the pages that would show the text otherwise.
    bool otherwise[page_count];
    for (std::size_t p = 0; p < page_count; ++p) otherwise[p] = !read_alike(sample, codepage_data::pages[p], best_page);
    const std::size_t other = lowest(otherwise);
    // The pages still in the running: costed whole, and not far behind.
    bool live[page_count];
    for (std::size_t p = 0; p < page_count; ++p) {
        advance(p, costs[best] + guess_data::far_behind);
        live[p] = whole[p] && costs[p] - costs[best] <= guess_data::far_behind;
    }

    // How sure: against the rival, the best page that reads the text
    // otherwise, only the bytes the two read otherwise (telling bytes)
    // count; bytes they read alike say nothing of which is right, whatever
    // the languages make of them. One telling byte that is a letter in one
    // page and a symbol in the other (№ or Ř, ° or ř) is sure only where its
    // shapes put the rival far behind: its letter pairs alone never do.
    const bool fits = costs[best] - language_costs[guess_data::candidates[page_best[best]].language] <=
                      std::uint64_t{guess_data::fit} * sample.count;
    bool telling[128] = {};  // the bytes that tell the page named from its rival
    auto sure_against = [&](std::size_t q, bool (&tells)[128]) {
        std::uint32_t told = 0;
        bool letter_or_symbol = false;
        for (unsigned k = 0; k < 128; ++k) {
            tells[k] = sample.found[k] != 0 && codepage_data::pages[q].upper[k] != best_page.upper[k];
            if (!tells[k]) continue;
            told += sample.found[k];
            // A letter against a symbol: decoration is no symbol here, for
            // it comes in rules and frames, which tell pages apart.
            const guess_data::page_letters &a = guess_data::letters[best], &b = guess_data::letters[q];
            letter_or_symbol = has(a.letter, k) ? !has(b.letter, k) && !has(b.box, k) : has(b.letter, k) && !has(a.box, k);
        }
        // Text that fits no language is no ground to be sure on: the
        // costs need not be made.
        if (!fits) return false;
        // One letter against one symbol: its letter pairs say nothing (a
        // symbol is rare in any language's words); its shapes must put the
        // rival far behind (`59 ¢` against `59 ø`, `Bjørn` against `Bj¢rn`).
        const std::int64_t shapes_behind = std::int64_t{shapes[q]} + extras[q] - shapes[best] - extras[best];
        if (told == 1 && letter_or_symbol) return shapes_behind >= guess_data::lone_symbol_margin;
        std::uint32_t n = 0;
        for (std::uint32_t r = 0, k = 0; r < sample.records; telling_ends[r++] = n) {
            for (; k < sample.ends[r]; ++k) {
                const unsigned char x = sample.first[k], y = sample.second[k];
                if ((x >= 0x80 && tells[x - 0x80]) || (y >= 0x80 && tells[y - 0x80])) telling_pairs[n++] = static_cast<std::uint16_t>(k);
            }
        }
        const std::int64_t behind = shapes_behind + telling_cost(sample, first_of[q], first_of[q + 1], telling_pairs, telling_ends) -
                                    telling_cost(sample, first_of[best], first_of[best + 1], telling_pairs, telling_ends);
        // One byte from 0x80 up in all (a single `é`) is sure only at twice
        // the margin: its shapes and pairs are all the text tells.
        return behind >= (sample.high >= 2 ? guess_data::margin : 2 * guess_data::margin);
    };
    const bool ahead_of_other = other != page_count && sure_against(other, telling);
    guess.sure = other == page_count || (fits && ahead_of_other);
    // A lone letter against a symbol another close page reads there (`Į48`
    // named, `Ż48` the rival, `¢48` third) is as doubtful as against the
    // rival, unless the shapes rule the symbol out. The rival is still the
    // page named beside an unsure guess: the second reading --guess shows.
    for (std::size_t q = 0; q < page_count && guess.sure && other != page_count; ++q) {
        if (q == other || !live[q] || !otherwise[q] || costs[q] - costs[best] > guess_data::lone_symbol_close) continue;
        unsigned told = 0, lone = 0;
        for (unsigned k = 0; k < 128 && told < 2; ++k) {
            if (sample.found[k] == 0 || codepage_data::pages[q].upper[k] == best_page.upper[k]) continue;
            told += sample.found[k];
            lone = k;
        }
        const guess_data::page_letters &a = guess_data::letters[best], &b = guess_data::letters[q];
        const bool letter_or_symbol =
            has(a.letter, lone) ? !has(b.letter, lone) && !has(b.box, lone) : has(b.letter, lone) && !has(a.box, lone);
        if (told == 1 && letter_or_symbol &&
            std::int64_t{shapes[q]} + extras[q] - shapes[best] - extras[best] < guess_data::lone_symbol_margin) {
            guess.sure = false;
        }
    }
    for (unsigned b = 0; b < 128; ++b)
        if (has(guess_data::letters[named].letter, b) && (telling[b] || other == page_count)) guess.letters += sample.found[b];
    const std::size_t other_named =
        other == page_count ? page_count : named_page(sample, other, guess_data::candidates[page_best[other]].language);
    if (!guess.sure) guess.other = &codepage_data::pages[other_named];

    // A byte the sample never held matters later only where a page still in
    // the running reads it otherwise than the page named.
    for (unsigned b = 0; b < 128; ++b) {
        bool matters = false;
        for (std::size_t p = 0; p < page_count && !matters && sample.found[b] == 0; ++p)
            matters = live[p] && codepage_data::pages[p].upper[b] != guess.page->upper[b];
        sample.unseen_matters[b] = matters;
    }
    if (ranking != nullptr) rank(sample, *ranking, costs, page_best, best, named, other, other_named);
    return guess;
}

page_guess guess_codepage(const unsigned char* records, std::size_t count) {
    text_sample sample;
    start_sample(sample);
    sample_records(sample, records, count);
    return guess_from_sample(sample);
}

}  // namespace charset
