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

// Writes code point c as UTF-8 at out (a surrogate in the three bytes the
// form gives it, which is no well-formed UTF-8); returns the end.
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

// Controls that reorder what is shown around them: a name holding them can
// be made to look like another.
constexpr bool is_bidi_control(char32_t c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Calls `each(c, p, length)` for each character of the n bytes at p: a
// well-formed sequence as its code point, each byte of an ill-formed one
// as U+FFFD (with its one byte). Returns whether every byte was well
// formed.
template <typename Each>
bool each_character(const unsigned char* p, std::size_t n, Each each) {
    bool well_formed = true;
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = utf8_sequence_length(p + i, n - i);
        if (length == 0) {
            well_formed = false;
            each(char32_t{0xfffd}, p + i, std::size_t{1});
            ++i;
        } else {
            each(utf8_code_point(p + i, length), p + i, length);
            i += length;
        }
    }
    return well_formed;
}
