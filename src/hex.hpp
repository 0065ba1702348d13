// Bytes as lowercase hexadecimal digits, two a byte: the exports' --raw.
#pragma once

#include <cstddef>
#include <cstring>

#include "digits.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUORL_HEX_SSE2 1
#endif

namespace hex {

// Writes the N bytes at p as 2 N hexadecimal digits at out; returns the end.
// With SSE2 it reads and writes whole 16-byte blocks: p must be followed by
// up to 15 readable bytes, and up to 31 bytes past the end may be
// overwritten.
template <std::size_t N>
inline char* put_bytes(char* out, const unsigned char* p) {
    constexpr std::size_t n = N;
#ifdef QUORL_HEX_SSE2
    const __m128i low4 = _mm_set1_epi8(0x0f), nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0'), letters = _mm_set1_epi8('a' - '0' - 10);
    auto digits_of = [&](__m128i nibbles) {
        // '0' + n, and 39 more for the letters a to f.
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero), _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letters));
    };
#pragma GCC unroll 8
    for (std::size_t at = 0; at < n; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i high = digits_of(_mm_and_si128(_mm_srli_epi16(v, 4), low4));
        const __m128i low = digits_of(_mm_and_si128(v, low4));
        // Each byte's high digit, then its low one.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at + 16), _mm_unpackhi_epi8(high, low));
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits::hex_digits[p[i] >> 4];
        out[2 * i + 1] = digits::hex_digits[p[i] & 15];
    }
#endif
    return out + 2 * n;
}

}  // namespace hex
