#include "guess.hpp"

#include <cstdint>
#include <cstring>

#include "dir_entry.hpp"
#include "guess_data.hpp"

namespace charset {

namespace {

// Enough letters to tell every page apart, and enough ASCII to tell the
// language; more would only cost time.
constexpr std::uint32_t most_letters = 1024;
constexpr std::uint32_t most_ascii_pairs = 8192;

constexpr unsigned ascii_classes = guess_data::boundary + 1;

// The letter pairs of the text. A byte is taken as its class where every
// page agrees on it (an ASCII letter in any case, or anything else in ASCII),
// and as itself from 0x80 up. Pairs of two ASCII classes only tell the
// language, and are counted by class; the others are kept once each, in the
// order found, with how often each was found.
struct letter_pairs {
    static constexpr std::size_t capacity = 2 * (most_letters + 128);
    unsigned char first[capacity];
    unsigned char second[capacity];
    std::uint16_t times[capacity];
    std::size_t count = 0;
    std::uint32_t total = 0;      // pairs with a byte from 0x80 up, with repeats
    std::uint16_t at[256 * 256];  // where each pair is kept, plus 1; 0 if it is not

    std::uint32_t ascii[ascii_classes * ascii_classes];
    std::uint32_t ascii_count = 0;
    std::uint32_t letters = 0;
    std::uint32_t found[128];  // how often each byte from 0x80 up was found
};

unsigned char class_or_byte(unsigned char b) {
    if (b >= 0x80) return b;
    const unsigned char lower = b | 0x20;
    return lower >= 'a' && lower <= 'z' ? static_cast<unsigned char>(lower - 'a') : guess_data::boundary;
}

void add_pair(letter_pairs& pairs, unsigned char x, unsigned char y) {
    ++pairs.total;
    std::uint16_t& at = pairs.at[x << 8 | y];
    if (at == 0) {
        pairs.first[pairs.count] = x;
        pairs.second[pairs.count] = y;
        pairs.times[pairs.count] = 0;
        at = static_cast<std::uint16_t>(++pairs.count);
    }
    ++pairs.times[at - 1];
}

// Runs of the boundary class count as one, and a field begins and ends with
// it.
void add_field(letter_pairs& pairs, const unsigned char* field, std::size_t span) {
    unsigned char before = guess_data::boundary;
    for (std::size_t i = 0; i < span && field[i] != 0; ++i) {
        const unsigned char b = class_or_byte(field[i]);
        if (b == guess_data::boundary && before == guess_data::boundary) continue;
        if (b >= 0x80) {
            ++pairs.letters;
            ++pairs.found[b - 0x80];
        }
        if ((b | before) >= 0x80) {
            add_pair(pairs, before, b);
        } else {
            ++pairs.ascii[before * ascii_classes + b];
            ++pairs.ascii_count;
        }
        before = b;
    }
    if (before >= 0x80) {
        add_pair(pairs, before, guess_data::boundary);
    } else if (before != guess_data::boundary) {
        ++pairs.ascii[before * ascii_classes + guess_data::boundary];
        ++pairs.ascii_count;
    }
}

// Any byte from 0x80 up among the n bytes at p.
bool any_high(const unsigned char* p, std::size_t n) {
    unsigned char all = 0;
    for (std::size_t i = 0; i < n; ++i) all |= p[i];
    return all >= 0x80;
}

// The cost of the pairs of ASCII classes in one language: `pairs` lists
// the n pairs found (x * ascii_classes + y), `times` how often each.
std::uint32_t ascii_cost(const std::uint16_t* pairs, const std::uint32_t* times, std::size_t n,
                         const guess_data::language& language) {
    std::uint32_t cost = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned x = pairs[i] / ascii_classes, y = pairs[i] % ascii_classes;
        cost += times[i] * language.cost[x * language.classes + y];
    }
    return cost;
}

// The classes of the bytes of letter pairs for one language in one page, and
// what each byte from 0x80 up costs among the characters of its class.
struct reading {
    std::uint16_t row[256];  // the first byte's class times the language's classes
    unsigned char column[256];
    std::uint32_t own = 0;  // of every byte found

    reading(const letter_pairs& pairs, const guess_data::candidate& c) {
        const unsigned classes = guess_data::languages[c.language].classes;
        for (unsigned k = 0; k < ascii_classes; ++k) {
            row[k] = static_cast<std::uint16_t>(k * classes);
            column[k] = static_cast<unsigned char>(k);
        }
        for (unsigned b = 0; b < 128; ++b) {
            row[0x80 + b] = static_cast<std::uint16_t>(c.high[b] * classes);
            column[0x80 + b] = c.high[b];
            own += pairs.found[b] * c.own[b];
        }
    }

    // The cost of the kept pairs from `from` to `to` in the language.
    std::uint32_t cost(const letter_pairs& pairs, const unsigned char* table, std::size_t from,
                       std::size_t to) const {
        std::uint32_t sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += table[row[pairs.first[i]] + column[pairs.second[i]]] * std::uint32_t{pairs.times[i]};
        return sum;
    }
};

// The two pages give every byte the text holds the same character.
bool read_alike(const codepage& a, const codepage& b, const std::uint32_t (&found)[128]) {
    for (unsigned i = 0; i < 128; ++i)
        if (found[i] != 0 && a.upper[i] != b.upper[i]) return false;
    return true;
}

}  // namespace

page_guess guess_codepage(const unsigned char* records, std::size_t count) {
    static letter_pairs pairs;
    for (std::size_t i = 0; i < pairs.count; ++i) pairs.at[pairs.first[i] << 8 | pairs.second[i]] = 0;
    pairs.count = 0;
    pairs.total = 0;
    pairs.ascii_count = 0;
    pairs.letters = 0;
    std::memset(pairs.ascii, 0, sizeof pairs.ascii);
    std::memset(pairs.found, 0, sizeof pairs.found);
    for (std::size_t r = 0; r < count && pairs.letters < most_letters; ++r) {
        const unsigned char* record = records + r * dir_entry_bytes;
        // Records of ASCII text tell the language until there is enough of it.
        if (pairs.ascii_count >= most_ascii_pairs &&
            !any_high(record + text_fields_begin, text_fields_end - text_fields_begin))
            continue;
        add_field(pairs, record + 48, from_bytes);
        add_field(pairs, record + 68, to_bytes);
        add_field(pairs, record + 8, title_bytes);
    }

    page_guess guess;
    guess.letters = pairs.letters;
    guess.sure = true;  // until found otherwise: ASCII reads alike everywhere
    if (pairs.letters == 0) return guess;

    // Every reading is costed on the first pairs kept; only those that are
    // not far behind the best by then are costed on the rest. What is far
    // behind stays so: a page can only lose more.
    constexpr std::size_t first_pairs = 192;
    constexpr std::uint32_t far_behind = 64 * guess_data::margin;
    const std::size_t quick = pairs.count < first_pairs ? pairs.count : first_pairs;
    std::uint16_t ascii_pairs[ascii_classes * ascii_classes];
    std::uint32_t ascii_times[ascii_classes * ascii_classes];
    std::size_t ascii_found = 0;
    for (unsigned i = 0; i < ascii_classes * ascii_classes; ++i) {
        if (pairs.ascii[i] == 0) continue;
        ascii_pairs[ascii_found] = static_cast<std::uint16_t>(i);
        ascii_times[ascii_found++] = pairs.ascii[i];
    }
    std::uint32_t language_costs[guess_data::languages.size()];
    for (std::size_t i = 0; i < guess_data::languages.size(); ++i)
        language_costs[i] = ascii_cost(ascii_pairs, ascii_times, ascii_found, guess_data::languages[i]);
    constexpr std::size_t candidates = guess_data::candidates.size();
    std::uint32_t costs[candidates];
    std::uint32_t lowest = UINT32_MAX;
    for (std::size_t i = 0; i < candidates; ++i) {
        const guess_data::candidate& c = guess_data::candidates[i];
        const reading r(pairs, c);
        costs[i] = language_costs[c.language] + r.own + r.cost(pairs, guess_data::languages[c.language].cost, 0, quick);
        if (costs[i] < lowest) lowest = costs[i];
    }
    bool costed[candidates];
    std::size_t best = 0;
    for (std::size_t i = 0; i < candidates; ++i) {
        costed[i] = costs[i] - lowest <= far_behind;
        if (costed[i] && quick < pairs.count) {
            const guess_data::candidate& c = guess_data::candidates[i];
            costs[i] += reading(pairs, c).cost(pairs, guess_data::languages[c.language].cost, quick, pairs.count);
        }
        if (costed[i] && (!costed[best] || costs[i] < costs[best])) best = i;
    }
    const codepage& page = codepage_data::pages[guess_data::candidates[best].page];
    guess.page = &page;

    // The best of the pages that would show the text otherwise; one far
    // behind is no rival, but may be named when the text fits no page.
    const codepage* other = nullptr;
    std::size_t other_at = 0;
    for (std::size_t i = 0; i < candidates; ++i) {
        const codepage& p = codepage_data::pages[guess_data::candidates[i].page];
        const bool better = other == nullptr || (costed[i] && !costed[other_at]) ||
                            (costed[i] == costed[other_at] && costs[i] < costs[other_at]);
        if (better && !read_alike(p, page, pairs.found)) {
            other = &p;
            other_at = i;
        }
    }
    const bool rival = other != nullptr && costed[other_at] && costs[other_at] - costs[best] < guess_data::margin;
    const bool fits = costs[best] - language_costs[guess_data::candidates[best].language] <=
                      std::uint64_t{guess_data::fit} * pairs.total;
    guess.sure = other == nullptr || (fits && !rival);
    if (!guess.sure) guess.other = other;
    return guess;
}

}  // namespace charset
