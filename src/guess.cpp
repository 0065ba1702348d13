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
// Cuts. A first cut by single bytes (each costed by how often its class is
// found in the language) drops pages far behind, as Latin pages are for
// Cyrillic text; a second, after the records of the first 128 pairs, drops
// pages `far_behind` the best, and so again each time the pairs double.
// The best page's reading is named by the first page in the order of
// codepage_data::pages that gives the sample's bytes the same characters. The guess is unsure when a page that reads them
// otherwise costs less than `margin` more, or when the best reading costs
// more than `fit` a pair (random bytes cost about that).
#include "guess.hpp"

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

// What page p's reading costs beyond its classes: capitals after small
// letters, and decoration that changes from one character to another.
std::uint32_t page_cost(const text_sample& sample, std::size_t p) {
    const guess_data::page_letters& letters = guess_data::letters[p];
    auto small = [&letters](unsigned char t) {
        return t >= 0x80 ? has(letters.small, t - 0x80u) : t < 26;
    };
    auto capital = [&letters](unsigned char t) {
        return t >= 0x80 ? has(letters.capital, t - 0x80u) : t >= ascii_stride && t < ascii_stride + 26;
    };
    std::uint32_t capitals = 0, changes = 0;
    for (std::size_t i = 0; i < sample.count; ++i) {
        const unsigned char x = sample.first[i], y = sample.second[i];
        capitals += (x | y) >= 0x80 && small(x) && capital(y);
        changes += x != y && x >= 0x80 && y >= 0x80 && has(letters.box, x - 0x80u) && has(letters.box, y - 0x80u);
    }
    return capitals * guess_data::capital_after_small + changes * guess_data::box_change;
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

// What the sample's pairs from `from` to `to` cost for candidate i: each
// pair's cost in the language, and its second token's own cost, so that
// each byte from 0x80 up is counted once.
std::uint32_t pairs_cost(const text_sample& sample, std::size_t i, std::size_t from, std::size_t to) {
    const guess_data::language& language = guess_data::languages[guess_data::candidates[i].language];
    const unsigned char* of = classes[i].of;
    const unsigned char* own = classes[i].own;
    const unsigned n = language.classes;
    std::uint32_t sum = 0;
    for (std::size_t k = from; k < to; ++k) {
        const unsigned char x = sample.first[k], y = sample.second[k];
        sum += std::uint32_t{language.cost[of[x] * n + of[y]]} + own[y];
    }
    return sum;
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

// The first cut, by single bytes: each byte from 0x80 up costed by how
// often its class is found in the language, wherever it stands. A page
// whose best reading costs far more than the best page's is costed no
// further (Cyrillic text in 437 reads as symbols and characters no language
// has).
// Each candidate's single cost of each byte from 0x80 up: how often its
// class is found in the language, and its cost within the class. In 16 bits,
// as the sample's counts are, so that the sum of products goes eight at a
// time where the machine can.
struct single_byte_costs {
    std::int16_t cost[128];
};
constexpr std::array<single_byte_costs, guess_data::candidates.size()> single_costs_of = [] {
    std::array<single_byte_costs, guess_data::candidates.size()> t{};
    for (std::size_t i = 0; i < guess_data::candidates.size(); ++i) {
        const guess_data::candidate& c = guess_data::candidates[i];
        for (unsigned b = 0; b < 128; ++b)
            t[i].cost[b] = static_cast<std::int16_t>(guess_data::languages[c.language].single[c.high[b]] + c.own[b]);
    }
    return t;
}();

// The sum of products of n 16-bit numbers.
std::uint32_t dot(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += std::int32_t{a[k]} * b[k];
    return static_cast<std::uint32_t>(sum);
}

void first_cut(const text_sample& sample, bool (&live)[page_count], std::uint32_t (&costs)[page_count], std::size_t (&best)[page_count],
               const std::uint32_t (&shapes)[page_count]) {
    // The counts are at most guess_enough and a record's bytes.
    static_assert(guess_enough + dir_entry_bytes < 32768);
    std::int16_t found[128];
    for (unsigned b = 0; b < 128; ++b) found[b] = static_cast<std::int16_t>(sample.found[b]);
    for (std::uint32_t& c : costs) c = UINT32_MAX;
    for (std::size_t i = 0; i < candidates; ++i) {
        std::uint32_t sum = dot(found, single_costs_of[i].cost, 128);
    const std::size_t p = guess_data::candidates[i].page;
        sum += shapes[p];
        if (sum < costs[p]) {
            costs[p] = sum;
            best[p] = i;
        }
    }
    std::uint32_t lowest = UINT32_MAX;
    for (std::uint32_t c : costs)
        if (c < lowest) lowest = c;
    const std::uint32_t far = guess_data::first_cut_margin + guess_data::first_cut_per_byte * sample.high;
    for (std::size_t p = 0; p < page_count; ++p) live[p] = costs[p] - lowest <= far;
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
    return sample.high >= guess_enough || sample.records >= text_sample::most_records;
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
    // A page costs what its best candidate does.
    //
    // The cuts decide which pages are in the running (`live`), for the
    // guess and the ranking alike. The ranking costs the pages cut too, to
    // show their figures; the guess alone leaves them, which is its speed.
    bool live[page_count];
    for (bool& l : live) l = true;
    make_classes();
    std::uint32_t single_costs[page_count];
    std::size_t single_best[page_count];
    std::uint32_t shapes[page_count];
    shape_costs(sample, shapes);
    first_cut(sample, live, single_costs, single_best, shapes);
    std::int16_t counts[ascii_pairs];
    ascii_counts(sample, counts);
    // The ASCII pairs cost each language in the running once; a language
    // of the pages cut alone costs more than any in the running can.
    constexpr std::uint32_t out_of_the_running = std::uint32_t{1} << 30;
    bool in_running[guess_data::languages.size()] = {};
    for (const guess_data::candidate& c : guess_data::candidates)
        in_running[c.language] = in_running[c.language] || live[c.page] || ranking != nullptr;
    std::uint32_t language_costs[guess_data::languages.size()];
    for (std::size_t l = 0; l < guess_data::languages.size(); ++l)
        language_costs[l] = in_running[l] ? dot(counts, ascii_costs[l].cost, ascii_pairs)
                                          : out_of_the_running;
    std::uint32_t totals[candidates];
    for (std::size_t i = 0; i < candidates; ++i)
        totals[i] = language_costs[guess_data::candidates[i].language] + shapes[guess_data::candidates[i].page];
    std::uint32_t costs[page_count];
    std::size_t page_best[page_count];  // the candidate that costs it
    auto page_costs = [&] {
        for (std::size_t p = 0; p < page_count; ++p) costs[p] = UINT32_MAX;
        for (std::size_t i = 0; i < candidates; ++i) {
            const std::size_t p = guess_data::candidates[i].page;
            if (totals[i] < costs[p]) {
                costs[p] = totals[i];
                page_best[p] = i;
            }
        }
    };
    // Every page is costed on the records of the first pairs; only those not
    // far behind the best by then are costed on the rest, and so again each
    // time the pairs costed have doubled. What is far behind stays so: a page
    // can only lose more.
    std::uint32_t next_cut = guess_data::first_pairs;
    std::uint32_t from = 0;
    std::uint32_t record_costs[candidates];
    std::size_t running[candidates];  // the candidates costed
    std::size_t n = 0;
    auto run = [&] {
        n = 0;
        for (std::size_t i = 0; i < candidates; ++i)
            if (ranking != nullptr || live[guess_data::candidates[i].page]) running[n++] = i;
    };
    // What a page cut cost when it was cut, and its best candidate then:
    // the guess judges it by these, with or without the ranking.
    std::uint32_t frozen[page_count];
    std::size_t frozen_best[page_count];
    auto freeze = [&](const bool (&was_live)[page_count]) {
        for (std::size_t p = 0; p < page_count; ++p) {
            if (was_live[p] && !live[p]) {
                frozen[p] = costs[p];
                frozen_best[p] = page_best[p];
            }
        }
    };
    // A page the first cut dropped is judged behind every other, by its
    // single bytes.
    for (std::size_t p = 0; p < page_count; ++p) {
        frozen[p] = out_of_the_running + single_costs[p] / 2;
        frozen_best[p] = single_best[p];
    }
    // A language in pages that read the sample alike costs the same in each:
    // it is costed in the first of them (its twin) only.
    std::size_t group[page_count];  // the first page that reads the sample as this one does
    {
        unsigned char held[128];
        std::size_t held_count = 0;
        for (unsigned b = 0; b < 128; ++b)
            if (sample.found[b] != 0) held[held_count++] = static_cast<unsigned char>(b);
        for (std::size_t p = 0; p < page_count; ++p) {
            group[p] = p;
            for (std::size_t q = 0; q < p && group[p] == p; ++q) {
                if (group[q] != q) continue;
                bool alike = true;
                for (std::size_t k = 0; k < held_count && alike; ++k)
                    alike = codepage_data::pages[q].upper[held[k]] == codepage_data::pages[p].upper[held[k]];
                if (alike) group[p] = q;
            }
        }
    }
    std::size_t twin[candidates];
    std::uint32_t costed[candidates] = {};  // the record it was last costed on, from 1
    for (std::size_t i = 0; i < candidates; ++i) {
        twin[i] = i;
        const guess_data::candidate& c = guess_data::candidates[i];
        for (std::size_t j = 0; j < i && twin[i] == i; ++j) {
            const guess_data::candidate& d = guess_data::candidates[j];
            if (d.language == c.language && group[d.page] == group[c.page]) twin[i] = j;
        }
    }
    run();
    for (std::uint32_t r = 0; r < sample.records; ++r) {
        const std::uint32_t to = sample.ends[r];
        // The pages that read one box-drawing character alone in the record.
        std::uint32_t once = 0, twice = 0;
        for (std::uint32_t k = from; k < to; ++k) {
            const unsigned char y = sample.second[k];
            if (y < 0x80) continue;
            twice |= once & box_pages[y - 0x80];
            once |= box_pages[y - 0x80];
        }
        const std::uint32_t lone = once & ~twice;
        std::uint32_t least[page_count];
        for (std::size_t p = 0; p < page_count; ++p) least[p] = UINT32_MAX;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = running[k], p = guess_data::candidates[i].page, t = twin[i];
            if (t != i && costed[t] == r + 1) {
                record_costs[i] = record_costs[t];
            } else {
                record_costs[i] = pairs_cost(sample, i, from, to) + ((lone >> p & 1) != 0 ? guess_data::lone_box : 0);
                costed[i] = r + 1;
            }
            if (record_costs[i] < least[p]) least[p] = record_costs[i];
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = running[k];
            const std::uint32_t other = least[guess_data::candidates[i].page] + guess_data::switch_cost;
            totals[i] += record_costs[i] < other ? record_costs[i] : other;
        }
        if (to >= next_cut) {
            while (next_cut <= to) next_cut *= 2;
            page_costs();
            std::uint32_t lowest = UINT32_MAX;
            for (std::size_t p = 0; p < page_count; ++p)
                if (live[p] && costs[p] < lowest) lowest = costs[p];
            bool was_live[page_count];
            for (std::size_t p = 0; p < page_count; ++p) {
                was_live[p] = live[p];
                live[p] = live[p] && costs[p] - lowest <= guess_data::far_behind;
            }
            freeze(was_live);
            run();
        }
        from = to;
    }
    // What is beyond the classes; and where most records are in ASCII
    // (English titles, a loanword or a name among them), a little more for
    // the pages English was not written in.
    const bool mostly_ascii = sample.ascii_records > sample.records;
    std::uint32_t page_extra[page_count];
    for (std::size_t p = 0; p < page_count; ++p)
        page_extra[p] = (live[p] || ranking != nullptr ? page_cost(sample, p) : 0) +
                        (mostly_ascii && !english_page(p) ? guess_data::not_english : 0);
    for (std::size_t i = 0; i < candidates; ++i) totals[i] += page_extra[guess_data::candidates[i].page];
    page_costs();
    std::size_t best = 0;
    for (std::size_t p = 1; p < page_count; ++p)
        if (live[p] && (!live[best] || costs[p] < costs[best])) best = p;
    const codepage& best_page = codepage_data::pages[best];
    const std::size_t named = named_page(sample, best, guess_data::candidates[page_best[best]].language);
    guess.page = &codepage_data::pages[named];
    for (unsigned b = 0; b < 128; ++b)
        if (has(guess_data::letters[named].letter, b)) guess.letters += sample.found[b];

    // The best of the pages that would show the text otherwise; one far
    // behind is no rival, but may be named when the text fits no page. A
    // page cut is judged by what it cost when it was cut.
    std::uint32_t judged[page_count];
    for (std::size_t p = 0; p < page_count; ++p)
        judged[p] = live[p] ? costs[p] : frozen[p] + (mostly_ascii && !english_page(p) ? guess_data::not_english : 0);
    std::size_t other = page_count;
    for (std::size_t p = 0; p < page_count; ++p) {
        if (read_alike(sample, codepage_data::pages[p], best_page)) continue;
        if (other == page_count || (live[p] && !live[other]) || (live[p] == live[other] && judged[p] < judged[other]))
            other = p;
    }
    // One byte from 0x80 up alone (a single `é`) is sure only at twice the
    // margin: its shapes and pairs are all the text tells.
    const std::uint32_t margin = sample.high >= 2 ? guess_data::margin : 2 * guess_data::margin;
    const bool rival = other != page_count && live[other] && costs[other] - costs[best] < margin;
    const bool fits = costs[best] - language_costs[guess_data::candidates[page_best[best]].language] <=
                      std::uint64_t{guess_data::fit} * sample.count;
    guess.sure = other == page_count || (fits && !rival);
    const std::size_t other_named =
        other == page_count
            ? page_count
            : named_page(sample, other, guess_data::candidates[live[other] ? page_best[other] : frozen_best[other]].language);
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
