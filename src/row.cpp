#include "row.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "digits.hpp"
#include "ptime.hpp"

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;
constexpr std::uint64_t spaces = 0x2020202020202020;
constexpr std::uint64_t ascii_zeros = 0x3030303030303030;

// The eight bytes at p as a number, the first byte least significant, so that
// the bit arithmetic below means the same on hosts of either byte order.
std::uint64_t load_le64(const char* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    }
    return v;
}

void store_le64(char* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 8);
    } else {
        for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
    }
}

// Nonzero iff some byte of v is zero; its lowest set bit is the top bit of the
// first zero byte (higher bits may be false alarms after a real zero).
std::uint64_t zero_bytes(std::uint64_t v) { return (v - ones) & ~v & highs; }

// Mask of the bytes before the first zero byte; all bytes if there is none.
std::uint64_t before_first_zero(std::uint64_t v) {
    const std::uint64_t z = zero_bytes(v);
    return ((z & (0 - z)) >> 7) - 1;
}

// The word with its first n bytes (n below 8) turned into spaces.
std::uint64_t blank_first(std::uint64_t word, unsigned n) {
    const std::uint64_t mask = (std::uint64_t{1} << (8 * n)) - 1;
    return (word & ~mask) | (spaces & mask);
}

// "%8lx" of a 32-bit number: lowercase hex, right-aligned in 8 columns.
char* put_file_no(char* out, std::uint32_t x) {
    const auto& hex = digits::hex_pairs;
    const std::uint64_t text = std::uint64_t{hex[x >> 24]} | std::uint64_t{hex[x >> 16 & 0xff]} << 16 |
                               std::uint64_t{hex[x >> 8 & 0xff]} << 32 | std::uint64_t{hex[x & 0xff]} << 48;
    // Leading zero digits become spaces; a zero still shows one digit.
    store_le64(out, blank_first(text, static_cast<unsigned>(std::countl_zero(x | 1)) / 4));
    return out + 8;
}

// "%-8.8s": up to the first NUL or 8 characters, padded with spaces to 8.
char* put_name(char* out, const char* name) {
    const std::uint64_t v = load_le64(name);
    const std::uint64_t keep = before_first_zero(v);
    store_le64(out, (v & keep) | (spaces & ~keep));
    return out + 8;
}

// The eight decimal digits of n < 10^8, leading zeros included, as values 0
// to 9, one a byte, the most significant in the lowest byte. Each step splits
// every lane of the word at once: two halves of four digits, four pairs,
// eight digits. The multiply-and-shift divisions are exact for the lane
// values they meet.
std::uint64_t eight_digits(std::uint32_t n) {
    std::uint64_t x = n / 10000 | std::uint64_t{n % 10000} << 32;
    const std::uint64_t hundreds = (x * 10486) >> 20 & 0x0000007f0000007f;
    x = hundreds | (x - hundreds * 100) << 16;
    const std::uint64_t tens = (x * 103) >> 10 & 0x000f000f000f000f;
    return tens | (x - tens * 10) << 8;
}

// "%6ld": signed decimal right-aligned in 6 columns, wider when it needs to be.
char* put_size(char* out, std::int32_t size) {
    const std::uint32_t u = size < 0 ? 0u - static_cast<std::uint32_t>(size)
                                     : static_cast<std::uint32_t>(size);
    const std::uint32_t high = u / 100000000;  // the ninth and tenth digits: 0 to 42
    const std::uint64_t low = eight_digits(u % 100000000);
    // The number ends at text[24]: the low eight digits in text[16..24), the
    // high two before them, the sign before the first digit shown.
    char text[40];
    std::memset(text, ' ', sizeof text);
    unsigned length;
    if (high == 0) {
        // Leading zero digits become spaces; a zero still shows one digit.
        const unsigned zeros = static_cast<unsigned>(std::countr_zero(low | std::uint64_t{1} << 56)) / 8;
        store_le64(text + 16, blank_first(low + ascii_zeros, zeros));
        length = 8 - zeros;
    } else {
        std::memcpy(text + 14, &digits::decimal_pairs[2 * high], 2);
        if (high < 10) text[14] = ' ';
        store_le64(text + 16, low + ascii_zeros);
        length = high >= 10 ? 10 : 9;
    }
    if (size < 0) text[24 - ++length] = '-';
    const unsigned width = length > 6 ? length : 6;
    std::memcpy(out, text + 24 - width, 16);  // fixed size: one wide copy
    return out + width;
}

// "%-.33s": up to the first NUL or 33 characters, not padded.
char* put_title(char* out, const char* title) {
    std::memcpy(out, title, 40);  // fixed size: the end is cut below
    for (int word = 0; word < 4; ++word) {
        const std::uint64_t z = zero_bytes(load_le64(title + 8 * word));
        if (z != 0) return out + 8 * word + std::countr_zero(z) / 8;
    }
    return out + (title[32] == '\0' ? 32 : 33);
}

}  // namespace

char* format_row(char* out, const dir_entry& e) {
    out = put_file_no(out, e.file_no);
    *out++ = ' ';
    out = put_name(out, e.from);
    *out++ = ' ';
    out = put_name(out, e.to);
    *out++ = ' ';
    put_time_stamp(out, e.time);
    out += time_stamp_length;
    *out++ = ' ';
    out = put_size(out, e.size);
    *out++ = ' ';
    out = put_title(out, e.title);
    *out++ = '\n';
    return out;
}
