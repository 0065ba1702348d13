#include "crc32.hpp"

#ifdef QUORL_ZLIB
#include <zlib.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORL_CLMUL 1
#endif

namespace {

// Eight bytes a turn by eight tables (each byte's share of the register
// eight, seven, ... one bytes on): where there is neither folding nor zlib,
// as in the browser page, which checks every entry it reads.
const std::uint32_t (&crc_tables())[8][256] {
    static std::uint32_t tables[8][256];
    static bool made = false;
    if (!made) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            tables[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xff];
        made = true;
    }
    return tables;
}

inline std::uint32_t le32_of(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint32_t crc32_sliced(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    const auto& t = crc_tables();
    crc = ~crc;
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint32_t a = crc ^ le32_of(p), b = le32_of(p + 4);
        crc = t[7][a & 0xff] ^ t[6][(a >> 8) & 0xff] ^ t[5][(a >> 16) & 0xff] ^ t[4][a >> 24] ^ t[3][b & 0xff] ^
              t[2][(b >> 8) & 0xff] ^ t[1][(b >> 16) & 0xff] ^ t[0][b >> 24];
    }
    for (; n != 0; ++p, --n) crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// For the few bytes the folding leaves, and where there is no folding.
std::uint32_t crc32_bytes(std::uint32_t crc, const unsigned char* p, std::size_t n) {
#ifdef QUORL_ZLIB
    while (n != 0) {
        // zlib's length is an unsigned int: large blocks go in pieces.
        const unsigned piece = n > (1u << 30) ? 1u << 30 : static_cast<unsigned>(n);
        crc = static_cast<std::uint32_t>(::crc32(crc, p, piece));
        p += piece;
        n -= piece;
    }
    return crc;
#else
    return crc32_sliced(crc, p, n);
#endif
}

#ifdef QUORL_CLMUL
// The folding is written once and made twice: with SSE's two-operand
// instructions, and where the processor has AVX with its three-operand
// forms, which take each load into the XOR and need no copies of the
// registers (about two thirds of the instructions a byte).
#define QUORL_FOLD_ATTRIBUTES __attribute__((target("pclmul,sse4.1"), always_inline))

// One 128-bit lane folded over 128 bits by the constants `k`, onto `next`.
QUORL_FOLD_ATTRIBUTES inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

QUORL_FOLD_ATTRIBUTES inline __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Folding by carry-less multiplication (Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ"): four 128-bit lanes folded 64 bytes
// at a time (two such steps a turn of the loop), then into one, then
// reduced to 32 bits (Barrett). The constants are x^k mod P for the folding
// distances, bit-reflected, and P and its quotient for the reduction. `crc`
// is the register, not inverted; n is a multiple of 16 and at least 64.
QUORL_FOLD_ATTRIBUTES inline std::uint32_t crc32_folding(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};
    __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    p += 64;
    n -= 64;
    const unsigned char* const pairs_end = p + (n & ~std::size_t{127});
    for (; p != pairs_end; p += 128) {
        x1 = fold(fold(x1, x0, load(p)), x0, load(p + 64));
        x2 = fold(fold(x2, x0, load(p + 16)), x0, load(p + 80));
        x3 = fold(fold(x3, x0, load(p + 32)), x0, load(p + 96));
        x4 = fold(fold(x4, x0, load(p + 48)), x0, load(p + 112));
    }
    n &= 127;
    if (n >= 64) {
        x1 = fold(x1, x0, load(p));
        x2 = fold(x2, x0, load(p + 16));
        x3 = fold(x3, x0, load(p + 32));
        x4 = fold(x4, x0, load(p + 48));
        p += 64;
        n -= 64;
    }
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = fold(x1, x0, x2);
    x1 = fold(x1, x0, x3);
    x1 = fold(x1, x0, x4);
    while (n >= 16) {
        x1 = fold(x1, x0, load(p));
        p += 16;
        n -= 16;
    }
    // 128 bits to 64.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, x0, 0x00), x2);
    // Barrett's reduction to 32 bits.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, mask);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
    x2 = _mm_and_si128(x2, mask);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t crc32_folded_sse(std::uint32_t crc, const unsigned char* p,
                                                                        std::size_t n) {
    return crc32_folding(crc, p, n);
}
__attribute__((target("pclmul,avx"))) std::uint32_t crc32_folded_avx(std::uint32_t crc, const unsigned char* p,
                                                                     std::size_t n) {
    return crc32_folding(crc, p, n);
}

// The folding this processor can do: 2 with AVX, 1 with SSE alone, 0 none.
int folding() {
    static const int kind = !(__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) ? 0
                            : __builtin_cpu_supports("avx")                                         ? 2
                                                                                                    : 1;
    return kind;
}
#endif

}  // namespace

std::uint32_t crc32_by(crc32_form form, std::uint32_t crc, const unsigned char* p, std::size_t n) {
    if (form == crc32_form::table) return crc32_sliced(crc, p, n);
#ifdef QUORL_CLMUL
    const int kind = n < 64 ? 0 : form == crc32_form::best ? folding() : folding() >= static_cast<int>(form)
                                                                            ? static_cast<int>(form) : 0;
    if (kind != 0) {
        const std::size_t folded = n & ~std::size_t{15};
        crc = ~(kind == 2 ? crc32_folded_avx(~crc, p, folded) : crc32_folded_sse(~crc, p, folded));
        p += folded;
        n -= folded;
    }
#else
    (void)form;
#endif
    return crc32_bytes(crc, p, n);
}

std::uint32_t crc32_of(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    return crc32_by(crc32_form::best, crc, p, n);
}
