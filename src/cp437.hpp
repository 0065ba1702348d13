// Code page 437, the character set of the PC systems the directory files come
// from, as Unicode text. Every byte stands for a character of its own, so
// the UTF-8 text of a field turns back into exactly its stored bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "digits.hpp"

namespace cp437 {

// The characters of the bytes 0x80 to 0xFF; 0x00 to 0x7F are ASCII.
inline constexpr std::array<char16_t, 128> upper_half = {
    // 0x80
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    // 0x90
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    // 0xA0
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    // 0xB0
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    // 0xC0
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    // 0xD0
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    // 0xE0
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    // 0xF0
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// A short text and its length: what one stored byte becomes in an output.
struct byte_text {
    std::uint64_t bytes;   // the text's bytes, the first in the low byte
    std::uint64_t length;  // 0 to 8
};

constexpr byte_text text_of(const char* s, std::uint64_t length) {
    std::uint64_t bytes = 0;
    for (std::uint64_t i = 0; i < length; ++i)
        bytes |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
    return {bytes, length};
}

// The UTF-8 text of the character that byte b stands for.
constexpr byte_text utf8(unsigned char b) {
    if (b < 0x80) return {b, 1};
    const char16_t c = upper_half[b - 0x80u];
    if (c < 0x800)
        return {std::uint64_t{0xC0u | c >> 6} | std::uint64_t{0x80u | (c & 0x3Fu)} << 8, 2};
    return {std::uint64_t{0xE0u | c >> 12} | std::uint64_t{0x80u | (c >> 6 & 0x3Fu)} << 8 |
                std::uint64_t{0x80u | (c & 0x3Fu)} << 16,
            3};
}

// What each of the 256 byte values becomes in one output format, split in
// two tables so that writing a byte is a load, a store and an add.
struct text_table {
    std::array<std::uint64_t, 256> bytes;   // the text, its first byte lowest
    std::array<std::uint64_t, 256> length;  // 0 to 8
};

template <typename Text>
constexpr text_table make_text_table(Text text) {
    text_table t{};
    for (unsigned b = 0; b < 256; ++b) {
        const byte_text x = text(static_cast<unsigned char>(b));
        t.bytes[b] = x.bytes;
        t.length[b] = x.length;
    }
    return t;
}

// Bytes 0x01 to 0x1F and 0x7F: written raw to a terminal they are commands.
constexpr bool is_control(unsigned char b) { return (b != 0 && b < 0x20) || b == 0x7f; }

// The tables the listing chooses from for its names and titles (the exports
// build theirs from the same pieces):
// every byte as its character in UTF-8, control bytes as stored;
inline constexpr text_table utf8_table = make_text_table([](unsigned char b) { return utf8(b); });
// the same with each control byte as '?', for a UTF-8 terminal;
inline constexpr text_table utf8_masked_table = make_text_table(
    [](unsigned char b) { return is_control(b) ? byte_text{'?', 1} : utf8(b); });
// printable ASCII as it is and every other byte as '?', for a terminal that
// shows nothing beyond ASCII.
inline constexpr text_table ascii_masked_table = make_text_table(
    [](unsigned char b) { return b >= 0x20 && b < 0x7f ? byte_text{b, 1} : byte_text{'?', 1}; });

// Writes the text of the n bytes at p through table t; returns the end.
// Stores a whole word for each byte: up to 8 bytes past the end may be
// overwritten.
inline char* put_text(char* out, const unsigned char* p, std::size_t n, const text_table& t) {
    // Each byte is held in a local before the store: written through a char
    // pointer, the store could otherwise change p[i] and force a reload.
#pragma GCC unroll 4
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        digits::store_le64(out, t.bytes[b]);
        out += t.length[b];
    }
    return out;
}

// put_text unrolled by hand, for the listing's short fields (8 and 33
// bytes), where GCC leaves the loop above rolled; on the exports' longer
// fields the loop above mispredicts less at its end.
inline char* put_text_unrolled(char* out, const unsigned char* p, std::size_t n, const text_table& t) {
    auto put = [&t](char* o, unsigned char b) {
        digits::store_le64(o, t.bytes[b]);
        return o + t.length[b];
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const unsigned char b0 = p[i], b1 = p[i + 1], b2 = p[i + 2], b3 = p[i + 3];
        out = put(put(put(put(out, b0), b1), b2), b3);
    }
    for (; i < n; ++i) out = put(out, p[i]);
    return out;
}

}  // namespace cp437
