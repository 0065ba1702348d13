// Writing a record's text field through a table, many bytes at a time where
// the table leaves them as they are. Most names and titles are plain ASCII:
// such a field is copied whole a vector (or a word) at a time, its end found
// in the same pass, and only the bytes that need it go through the table.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUORL_TEXT_RUN_SSE2 1
#endif

#include "charset.hpp"
#include "digits.hpp"

namespace text_run {

// A byte is plain when it is printable ASCII (0x20 to 0x7E) and neither of
// the output's special characters A and B (0: none): every table used with
// them must write each plain byte as itself.
constexpr bool keeps_plain_bytes(const charset::text_table& t, unsigned char a, unsigned char b) {
    for (unsigned c = 0x20; c < 0x7f; ++c) {
        if (c == a || c == b) continue;
        if (t.length[c] != 1 || t.bytes[c] != c) return false;
    }
    return true;
}

// A field is read up to this many bytes past its span, so a record must be
// followed by as many readable bytes (the next record, or padding); and
// written up to as many past its text's end, which output buffers must have
// room for.
inline constexpr std::size_t read_slack = 16;
inline constexpr std::size_t write_slack = 48;

// Eight bytes at a time, on any machine. A mask holds bit i for byte i.
struct word_chunk {
    static constexpr std::size_t width = 8;
    static constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080,
                                   low7s = 0x7f7f7f7f7f7f7f7f;

    std::uint64_t v;

    explicit word_chunk(const unsigned char* p) : v(digits::load_le64(reinterpret_cast<const char*>(p))) {}
    void store(char* out) const { digits::store_le64(out, v); }

    // The top bit of each zero byte, exactly: no false alarms after a hit.
    static constexpr std::uint64_t exact_zero_bytes(std::uint64_t x) { return ~(((x & low7s) + low7s) | x) & highs; }
    // Byte i's top bit moved to bit i.
    static constexpr std::uint64_t gather(std::uint64_t tops) { return ((tops >> 7) * 0x0102040810204080) >> 56; }

    std::uint64_t nul() const { return gather(exact_zero_bytes(v)); }

    template <unsigned char A, unsigned char B>
    std::uint64_t special() const {
        // 0x20 and up in the low seven bits, and no top bit.
        const std::uint64_t printable = ((v & low7s) + 0x60 * ones) & ~v & highs;
        std::uint64_t tops = (~printable & highs) | exact_zero_bytes(v ^ 0x7f * ones);
        if constexpr (A != 0) tops |= exact_zero_bytes(v ^ A * ones);
        if constexpr (B != 0) tops |= exact_zero_bytes(v ^ B * ones);
        return gather(tops);
    }
};

#ifdef QUORL_TEXT_RUN_SSE2
// Sixteen bytes at a time with SSE2, which every x86-64 has.
struct sse2_chunk {
    static constexpr std::size_t width = 16;

    __m128i v;

    explicit sse2_chunk(const unsigned char* p) : v(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    void store(char* out) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

    std::uint64_t nul() const {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    }

    template <unsigned char A, unsigned char B>
    std::uint64_t special() const {
        // b + 1 below 0x21 as a signed byte: 0x00 to 0x1F, and 0x7F to 0xFF,
        // which wrap to 0x80 up (negative) or to 0.
        __m128i s = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
        if constexpr (A != 0) s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(A))));
        if constexpr (B != 0) s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(B))));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(s));
    }
};
using chunk = sse2_chunk;
#else
using chunk = word_chunk;
#endif

// The field at p, up to its first NUL or `span` bytes, byte by byte through
// table t: for text like random bytes, where most bytes need the table.
// `nul` marks the NULs among the first `scanned` bytes.
template <typename Chunk, bool unrolled = false>
char* put_bytes(char* out, const unsigned char* p, std::size_t span, const charset::text_table& t,
                std::uint64_t nul, std::size_t scanned, std::size_t* length = nullptr) {
    std::size_t n = span;
    if (nul != 0) {
        n = static_cast<std::size_t>(std::countr_zero(nul));
    } else {
        for (std::size_t at = scanned; at < span; at += Chunk::width) {
            const std::uint64_t z = Chunk(p + at).nul();
            if (z != 0) {
                n = at + static_cast<std::size_t>(std::countr_zero(z));
                break;
            }
        }
    }
    if (n > span) n = span;
    if (length != nullptr) *length = n;
    if constexpr (unrolled) return charset::put_text_unrolled(out, p, n, t);
    return charset::put_text(out, p, n, t);
}

// The bytes that are not plain, NUL aside.
template <unsigned char A, unsigned char B>
inline constexpr std::array<bool, 256> put_field_starts_bytes = [] {
    std::array<bool, 256> s{};
    for (unsigned b = 0; b < 256; ++b) s[b] = b != 0 && (b < 0x20 || b > 0x7e || b == A || b == B);
    return s;
}();

// The field at p from byte `at` on, written at out (bytes before `at` are
// written already): a chunk at a time, each byte that is not plain through
// table t.
// Sets `bytes_hint` when the field turns out not to be mostly plain.
template <std::size_t Span, unsigned char A, unsigned char B, typename Chunk>
char* put_from(char* out, const unsigned char* p, std::size_t at, const charset::text_table& t,
               bool& bytes_hint) {
    for (;;) {
        // Copy a chunk as it is; it is right up to its first byte that is
        // not plain. A NUL is not plain either.
        const Chunk c(p + at);
        c.store(out);
        const std::uint64_t special = c.template special<A, B>();
        if (special == 0) {
            if (at + Chunk::width >= Span) return out + (Span - at);
            at += Chunk::width;
            out += Chunk::width;
            continue;
        }
        const auto k = static_cast<std::size_t>(std::countr_zero(special));
        if (at + k >= Span) return out + (Span - at);
        const unsigned char b = p[at + k];
        if (b == 0) return out + k;
        out += k;
        at += k;
        const std::uint64_t others = special & (special - 1);
        if ((others & (others - 1)) != 0) {
            // Three or more in one chunk: the field is not mostly plain.
            bytes_hint = true;
            return put_bytes<Chunk>(out, p + at, Span - at, t, c.nul() >> k, Chunk::width - k);
        }
        digits::store_le64(out, t.bytes[b]);
        out += t.length[b];
        if (++at >= Span) return out;
    }
}

// Writes the field at p, up to its first NUL or Span bytes, through table t,
// whose plain bytes (with special characters A and B) are its own; returns
// the end.
template <std::size_t Span, unsigned char A = 0, unsigned char B = 0, typename Chunk = chunk>
char* put_field(char* out, const char* field, const charset::text_table& t) {
    const auto* p = reinterpret_cast<const unsigned char*>(field);
    // Which way the last field of this kind went. The fields of a file are
    // alike, mostly plain text or mostly not: text that is not plain is
    // written byte by byte at once, without trying chunks first, and the
    // choice is one the processor predicts. The hint changes the speed,
    // never the output. quorl runs one thread; thread_local is measured
    // faster than a plain static with GCC on Linux (about 10 instructions a
    // record in JSON), but MinGW emulates it with a call on each access.
#ifdef _WIN32
    static bool bytes_hint = false;
#else
    thread_local bool bytes_hint = false;
#endif
    if (bytes_hint) {
        std::size_t n;
        char* const end = put_bytes<Chunk>(out, p, Span, t, 0, 0, &n);
        // Four bytes or more, each written as itself: plain text again.
        if (n >= 4 && static_cast<std::size_t>(end - out) == n) bytes_hint = false;
        return end;
    }
    return put_from<Span, A, B, Chunk>(out, p, 0, t, bytes_hint);
}

// put_field for a short span, such as the listing's 33 bytes of title: the
// whole span is marked at once, which costs less than stopping at each
// chunk when the text is plain; a field holding a byte to write through the
// table goes on as put_field does. A field that starts with a byte that is
// not plain is seldom plain text, and is written byte by byte at once.
template <std::size_t Span, typename Chunk = chunk>
char* put_short_field(char* out, const char* field, const charset::text_table& t) {
    const auto* p = reinterpret_cast<const unsigned char*>(field);
    if (put_field_starts_bytes<0, 0>[p[0]]) return put_bytes<Chunk, true>(out, p, Span, t, 0, 0);
    constexpr std::size_t chunks = (Span + Chunk::width - 1) / Chunk::width;
    static_assert(Span < 64 && Span + read_slack >= chunks * Chunk::width);
    // Copy the whole span as it is and mark every byte that is not plain, a
    // NUL among them: when the first mark is a NUL or the span's end, the
    // copy is the text.
    std::uint64_t marks = std::uint64_t{1} << Span;
    for (std::size_t i = 0; i < chunks; ++i) {
        const Chunk c(p + i * Chunk::width);
        c.store(out + i * Chunk::width);
        marks |= c.template special<0, 0>() << (i * Chunk::width);
    }
    const auto plain = static_cast<std::size_t>(std::countr_zero(marks));
    if (plain == Span || p[plain] == 0) return out + plain;
    bool bytes_hint = false;  // the first byte decides here
    return put_from<Span, 0, 0, Chunk>(out + plain, p, plain, t, bytes_hint);
}

}  // namespace text_run
