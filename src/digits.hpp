// Lookup tables for turning numbers into text two characters at a time.
#pragma once

#include <array>
#include <cstdint>

namespace digits {

inline constexpr std::array<char, 200> decimal_pairs = [] {
    std::array<char, 200> t{};
    for (unsigned i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// The two hex digits of a byte as a number, the first digit in the low byte.
inline constexpr std::array<std::uint16_t, 256> hex_pairs = [] {
    constexpr char hex[] = "0123456789abcdef";
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint16_t>(hex[i >> 4] | hex[i & 15] << 8);
    return t;
}();

}  // namespace digits
