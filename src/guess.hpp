// Names the code page a directory file's text was written in, from the
// letter pairs of its From, To and Title text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"

namespace charset {

struct page_guess {
    // nullptr when no text byte is from 0x80 up: every page reads the text
    // alike, as ASCII.
    const codepage* page = nullptr;
    // When the guess is unsure: the page that reads the text otherwise and
    // fits it best after `page`.
    const codepage* other = nullptr;
    std::uint32_t letters = 0;  // the text bytes `page` reads as letters
    bool sure = false;
};

// Text enough to tell every page apart: the sample stops growing at this
// many bytes from 0x80 up.
inline constexpr std::uint32_t guess_enough = 1024;

// The guess rests on a sample of the records' text, taken in file order:
// only records with a text byte from 0x80 up join it, for records of ASCII
// text read alike in every page and tell nothing of it.
void start_sample();
// Adds `count` whole records (114 bytes each) to the sample; returns true
// once it holds text enough.
bool sample_records(const unsigned char* records, std::size_t count);
// Whether the sample holds text byte b (from 0x80 up).
bool sample_holds(unsigned char b);
// The sample's first From, To or Title with a byte from 0x80 up, `length`
// bytes.
const unsigned char* sample_text(std::size_t& length);

// The pages that read the sample's text one way, and how well it fits them.
struct page_reading {
    const codepage* pages[codepage_data::pages.size()];  // in the order of codepage_data::pages
    std::size_t count;
    // Nats a letter pair, in tenths: about 20 to 35 for text in its page,
    // 50 and more for bytes that are no text in it.
    std::uint32_t fit_tenths;
};

// The readings of the sample, best first.
struct page_ranking {
    static constexpr std::size_t most = 6;
    page_reading readings[most];
    std::size_t count;
};

// The page the sample reads best in; `ranking`, when given, gets the
// readings side by side.
page_guess guess_from_sample(page_ranking* ranking = nullptr);

// The sample of `count` records, and its guess.
page_guess guess_codepage(const unsigned char* records, std::size_t count);

}  // namespace charset
