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
    std::uint32_t letters = 0;  // the text bytes from 0x80 up the guess rests on
    bool sure = false;
};

// The page the text of `count` whole records (114 bytes each) reads best in.
page_guess guess_codepage(const unsigned char* records, std::size_t count);

}  // namespace charset
