// Lookup tables for turning numbers into text two characters at a time.
#pragma once

#include <array>

namespace digits {

inline constexpr std::array<char, 200> decimal_pairs = [] {
    std::array<char, 200> t{};
    for (unsigned i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

inline constexpr std::array<char, 512> hex_pairs = [] {
    constexpr char hex[] = "0123456789abcdef";
    std::array<char, 512> t{};
    for (unsigned i = 0; i < 256; ++i) {
        t[2 * i] = hex[i >> 4];
        t[2 * i + 1] = hex[i & 15];
    }
    return t;
}();

}  // namespace digits
