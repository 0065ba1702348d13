// A file name in the exports' file field, lossless and distinct: two
// different names never give the same field, and the name's bytes can be
// had back from it.
//
// A name that is well-formed UTF-8 and holds no U+FFFD is written as it is
// (each format then quotes and escapes it as it does any text). In every
// other name, each byte that is not part of a well-formed UTF-8 sequence,
// and each of the three bytes of a U+FFFD in the name, is written as U+FFFD
// followed by the byte's two hexadecimal digits in capitals: the bytes FF FE
// give "\uFFFDFF\uFFFDFE". To have the bytes back, take each U+FFFD and the
// two digits after it as that byte, and the rest as UTF-8. On Windows a
// name holding a lone surrogate arrives as its three bytes in the form UTF-8
// would give it (ED A0 80 for D800), which no well-formed UTF-8 holds: so
// it too is written by this rule.
#pragma once

#include <cstddef>

#include "utf8.hpp"

inline constexpr char name_escape_digits[] = "0123456789ABCDEF";

// Writes byte b by the rule, U+FFFD and two digits, at `out`; returns the end.
inline char* put_name_byte(char* out, unsigned char b) {
    *out++ = '\xef';
    *out++ = '\xbf';
    *out++ = '\xbd';
    *out++ = name_escape_digits[b >> 4];
    *out++ = name_escape_digits[b & 15];
    return out;
}

// Calls `each(c, p, length)` for each character of the n bytes of a name as
// each_character does, but for a byte the rule writes as U+FFFD and digits:
// `escaped(b)` for it. Returns whether the name was well-formed UTF-8.
template <typename Each, typename Escaped>
bool each_name_character(const unsigned char* p, std::size_t n, Each each, Escaped escaped) {
    return each_character(p, n, [&](char32_t c, const unsigned char* at, std::size_t length) {
        if (c == 0xfffd) {
            for (std::size_t i = 0; i < length; ++i) escaped(at[i]);
        } else {
            each(c, at, length);
        }
    });
}
