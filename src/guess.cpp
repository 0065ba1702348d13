#include "guess.hpp"

#include <cstring>

#include "dir_entry.hpp"
#include "guess_data.hpp"

namespace charset {

namespace {

// Enough letters to tell every page apart, and enough ASCII to tell the
// language; more would only cost time.
constexpr std::uint32_t most_letters = 2048;
constexpr std::uint32_t most_ascii_pairs = 8192;

constexpr unsigned ascii_classes = guess_data::boundary + 1;

// The letter pairs of the text. A byte is taken as its class where every
// page agrees on it (an ASCII letter in any case, or anything else in ASCII),
// and as itself from 0x80 up. Pairs of two ASCII classes only tell the
// language, and are counted; the others are kept in the order found.
struct letter_pairs {
    static constexpr std::size_t capacity = 2 * (most_letters + 128);
    std::uint16_t pair[capacity];  // the first byte in the high 8 bits
    std::size_t count = 0;
    std::uint32_t ascii[ascii_classes * ascii_classes];
    std::uint32_t ascii_count = 0;
    std::uint32_t letters = 0;
    bool present[128];  // which bytes from 0x80 up the text holds
};

unsigned char class_or_byte(unsigned char b) {
    if (b >= 0x80) return b;
    const unsigned char lower = b | 0x20;
    return lower >= 'a' && lower <= 'z' ? static_cast<unsigned char>(lower - 'a') : guess_data::boundary;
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
            pairs.present[b - 0x80] = true;
        }
        if ((b | before) >= 0x80) {
            pairs.pair[pairs.count++] = static_cast<std::uint16_t>(before << 8 | b);
        } else {
            ++pairs.ascii[before * ascii_classes + b];
            ++pairs.ascii_count;
        }
        before = b;
    }
    if (before >= 0x80) {
        pairs.pair[pairs.count++] = static_cast<std::uint16_t>(before << 8 | guess_data::boundary);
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

// The cost of the pairs of ASCII classes in one language.
std::uint32_t ascii_cost(const letter_pairs& pairs, const guess_data::language& language) {
    std::uint32_t cost = 0;
    for (unsigned x = 0; x < ascii_classes; ++x)
        for (unsigned y = 0; y < ascii_classes; ++y)
            cost += pairs.ascii[x * ascii_classes + y] * language.cost[x * language.classes + y];
    return cost;
}

// The cost of the other letter pairs in one language in one page.
std::uint32_t cost_of(const letter_pairs& pairs, const guess_data::candidate& c) {
    const guess_data::language& language = guess_data::languages[c.language];
    std::uint16_t row[256];
    unsigned char column[256];
    unsigned char own[256] = {};
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char k = b >= 0x80 ? c.high[b - 0x80] : b < ascii_classes ? static_cast<unsigned char>(b) : 0;
        row[b] = static_cast<std::uint16_t>(k * language.classes);
        column[b] = k;
    }
    std::memcpy(own + 0x80, c.own.data(), 128);
    // A byte from 0x80 up is the second of exactly one pair: its own cost
    // is counted there.
    std::uint32_t cost = 0;
    for (std::size_t i = 0; i < pairs.count; ++i) {
        const unsigned x = pairs.pair[i] >> 8, y = pairs.pair[i] & 0xff;
        cost += language.cost[row[x] + column[y]] + own[y];
    }
    return cost;
}

// The two pages give every byte the text holds the same character.
bool read_alike(const codepage& a, const codepage& b, const bool (&present)[128]) {
    for (unsigned i = 0; i < 128; ++i)
        if (present[i] && a.upper[i] != b.upper[i]) return false;
    return true;
}

}  // namespace

page_guess guess_codepage(const unsigned char* records, std::size_t count) {
    static letter_pairs pairs;
    pairs.count = 0;
    pairs.ascii_count = 0;
    pairs.letters = 0;
    std::memset(pairs.ascii, 0, sizeof pairs.ascii);
    std::memset(pairs.present, 0, sizeof pairs.present);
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

    std::uint32_t language_costs[guess_data::languages.size()];
    for (std::size_t i = 0; i < guess_data::languages.size(); ++i)
        language_costs[i] = ascii_cost(pairs, guess_data::languages[i]);
    std::uint32_t costs[guess_data::candidates.size()];
    std::size_t best = 0;
    for (std::size_t i = 0; i < guess_data::candidates.size(); ++i) {
        const guess_data::candidate& c = guess_data::candidates[i];
        costs[i] = language_costs[c.language] + cost_of(pairs, c);
        if (costs[i] < costs[best]) best = i;
    }
    const codepage& page = codepage_data::pages[guess_data::candidates[best].page];
    guess.page = &page;

    // The best of the pages that would show the text otherwise.
    const codepage* other = nullptr;
    std::uint32_t other_cost = 0;
    for (std::size_t i = 0; i < guess_data::candidates.size(); ++i) {
        const codepage& p = codepage_data::pages[guess_data::candidates[i].page];
        if ((other == nullptr || costs[i] < other_cost) && !read_alike(p, page, pairs.present)) {
            other = &p;
            other_cost = costs[i];
        }
    }
    const bool fits = costs[best] - language_costs[guess_data::candidates[best].language] <=
                      std::uint64_t{guess_data::fit} * pairs.count;
    guess.sure = other == nullptr || (fits && other_cost - costs[best] >= guess_data::margin);
    if (!guess.sure) guess.other = other;
    return guess;
}

}  // namespace charset
