// UTF-8: checking a sequence and writing a character. Shared by the name
// rules, the code page tables and the Windows console.
#pragma once

#include <cstddef>

// The length of the well-formed UTF-8 sequence at p, of the n bytes there
// (n at least 1); 0 when the first byte does not start one: a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a
// sequence cut short.
inline std::size_t utf8_sequence_length(const unsigned char* p, std::size_t n) {
    const unsigned char b = p[0];
    std::size_t length;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (b < 0x80) return 1;
    if (b >= 0xc2 && b <= 0xdf) {
        length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        if (b == 0xe0) low = 0xa0;   // no overlong forms
        if (b == 0xed) high = 0x9f;  // no surrogates
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        if (b == 0xf0) low = 0x90;   // no overlong forms
        if (b == 0xf4) high = 0x8f;  // nothing past U+10FFFF
    } else {
        return 0;  // a continuation byte, or a lead byte no valid text has
    }
    if (n < length || p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf) return 0;
    return length;
}

// The code point of the well-formed sequence of `length` bytes at p.
inline char32_t utf8_code_point(const unsigned char* p, std::size_t length) {
    if (length == 1) return p[0];
    // The lead byte's bits, then six from each byte that follows.
    char32_t c = p[0] & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (p[k] & 0x3fu);
    return c;
}

// Writes code point c (not a surrogate) as UTF-8 at out; returns the end.
constexpr char* put_utf8(char* out, char32_t c) {
    auto put = [&out](char32_t byte) { *out++ = static_cast<char>(byte); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xc0 | c >> 6);
        put(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        put(0xe0 | c >> 12);
        put(0x80 | (c >> 6 & 0x3f));
        put(0x80 | (c & 0x3f));
    } else {
        put(0xf0 | c >> 18);
        put(0x80 | (c >> 12 & 0x3f));
        put(0x80 | (c >> 6 & 0x3f));
        put(0x80 | (c & 0x3f));
    }
    return out;
}
