// Turning numbers, and fixed text, into output without printf, a word at a
// time where it can.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace digits {

inline constexpr std::array<char, 200> decimal_pairs = [] {
    std::array<char, 200> t{};
    for (unsigned i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Lowercase hexadecimal digits, for every hex number quorl writes.
inline constexpr char hex_digits[] = "0123456789abcdef";

// The two hex digits of a byte as a number, the first digit in the low byte.
inline constexpr std::array<std::uint16_t, 256> hex_pairs = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint16_t>(hex_digits[i >> 4] | hex_digits[i & 15] << 8);
    return t;
}();

inline constexpr std::uint64_t ascii_zeros = 0x3030303030303030;

// The eight bytes at p as a number, the first byte least significant, so that
// bit arithmetic on text means the same on hosts of either byte order.
inline std::uint64_t load_le64(const char* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    }
    return v;
}

inline void store_le64(char* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 8);
    } else {
        for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
    }
}

// Nonzero iff some byte of v is zero; its lowest set bit is the top bit of the
// first zero byte (higher bits may be false alarms after a real zero): for
// finding the first NUL only.
constexpr std::uint64_t first_zero_byte(std::uint64_t v) {
    return (v - 0x0101010101010101) & ~v & 0x8080808080808080;
}

// Two decimal digits of v < 100 at out.
inline void put2(char* out, unsigned v) { std::memcpy(out, &decimal_pairs[2 * v], 2); }

// The eight decimal digits of n < 10^8, leading zeros included, as values 0
// to 9, one a byte, the most significant in the lowest byte. Each step splits
// every lane of the word at once: two halves of four digits, four pairs,
// eight digits. The multiply-and-shift divisions are exact for the lane
// values they meet.
inline std::uint64_t eight_digits(std::uint32_t n) {
    std::uint64_t x = n / 10000 | std::uint64_t{n % 10000} << 32;
    const std::uint64_t hundreds = (x * 10486) >> 20 & 0x0000007f0000007f;
    x = hundreds | (x - hundreds * 100) << 16;
    const std::uint64_t tens = (x * 103) >> 10 & 0x000f000f000f000f;
    return tens | (x - tens * 10) << 8;
}

// The decimal digits of u, with no leading zeros, at out; returns the end.
// Stores whole words: up to 8 bytes past the end may be overwritten.
inline char* put_decimal(char* out, std::uint32_t u) {
    const std::uint32_t high = u / 100000000;  // the ninth and tenth digits: 0 to 42
    const std::uint64_t low = eight_digits(u % 100000000) + ascii_zeros;
    if (high == 0) {
        // Drop the leading zero digits; a zero still shows one digit.
        const unsigned zeros =
            static_cast<unsigned>(std::countr_zero((low - ascii_zeros) | std::uint64_t{1} << 56)) / 8;
        store_le64(out, low >> (8 * zeros));
        return out + 8 - zeros;
    }
    if (high >= 10) {
        put2(out, high);
        out += 2;
    } else {
        *out++ = static_cast<char>('0' + high);
    }
    store_le64(out, low);
    return out + 8;
}

inline char* put_decimal(char* out, std::int32_t v) {
    *out = '-';
    out += v < 0;
    return put_decimal(out, v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v));
}

inline char* put_decimal(char* out, std::uint64_t u) {
    if (u <= UINT32_MAX) return put_decimal(out, static_cast<std::uint32_t>(u));
    char text[20];
    char* p = text + sizeof text;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    const auto length = static_cast<std::size_t>(text + sizeof text - p);
    std::memcpy(out, p, length);
    return out + length;
}

// A count kept as decimal text, for numbering records one after another:
// adding one changes only the digits that carry, where converting each
// number anew would cost a division's worth of work per record.
class decimal_count {
public:
    explicit decimal_count(std::uint64_t start = 0) {
        std::memset(text_, '0', sizeof text_);
        char* end = put_decimal(text_ + last + 1, start);  // scratch room past the digits
        const auto length = static_cast<std::size_t>(end - (text_ + last + 1));
        first_ = last + 1 - length;
        std::memmove(text_ + first_, text_ + last + 1, length);
        std::memset(text_ + last + 1, '0', sizeof text_ - last - 1);
    }

    void next() {
        std::size_t i = last;
        while (text_[i] == '9') text_[i--] = '0';  // a 64-bit count never runs out of room
        ++text_[i];
        if (i < first_) first_ = i;
    }

    // The digits at out; returns the end. Stores 24 bytes: up to 24 bytes
    // past the end may be overwritten.
    char* put(char* out) const {
        std::memcpy(out, text_ + first_, 24);
        return out + (last + 1 - first_);
    }

private:
    static constexpr std::size_t last = 19;  // the last digit: 20 are room for any 64-bit count
    char text_[last + 1 + 24 + 8];
    std::size_t first_;
};

// A string literal, without its NUL, at out; returns the end.
template <std::size_t N>
char* put_literal(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

}  // namespace digits
