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

// The eight bytes at p as a number, the first byte least significant, so that
// bit arithmetic means the same on hosts of either byte order.
std::uint64_t load_le64(const char* p) {
    unsigned char b[8];
    std::memcpy(b, p, 8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return v;
}

void store_le64(char* p, std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    std::memcpy(p, b, 8);
}

// Nonzero iff some byte of v is zero; its lowest set bit is the top bit of the
// first zero byte (higher bits may be false alarms after a real zero).
std::uint64_t zero_bytes(std::uint64_t v) { return (v - ones) & ~v & highs; }

// Mask of the bytes before the first zero byte; all bytes if there is none.
std::uint64_t before_first_zero(std::uint64_t v) {
    const std::uint64_t z = zero_bytes(v);
    return ((z & (0 - z)) >> 7) - 1;
}

// "%8lx" of a 32-bit number: lowercase hex, right-aligned in 8 columns.
char* put_file_no(char* out, std::uint32_t x) {
    const char* hex = digits::hex_pairs.data();
    char text[8];
    std::memcpy(text, hex + 2 * (x >> 24), 2);
    std::memcpy(text + 2, hex + 2 * (x >> 16 & 0xff), 2);
    std::memcpy(text + 4, hex + 2 * (x >> 8 & 0xff), 2);
    std::memcpy(text + 6, hex + 2 * (x & 0xff), 2);
    // Leading zero digits become spaces; a zero still shows one digit.
    const unsigned blanks = static_cast<unsigned>(std::countl_zero(x | 1)) / 4;
    const std::uint64_t blank_mask = (std::uint64_t{1} << (8 * blanks)) - 1;
    store_le64(out, (load_le64(text) & ~blank_mask) | (spaces & blank_mask));
    return out + 8;
}

// "%-8.8s": up to the first NUL or 8 characters, padded with spaces to 8.
char* put_name(char* out, const char* name) {
    const std::uint64_t v = load_le64(name);
    const std::uint64_t keep = before_first_zero(v);
    store_le64(out, (v & keep) | (spaces & ~keep));
    return out + 8;
}

// "%6ld": signed decimal right-aligned in 6 columns, wider when it needs to be.
char* put_size(char* out, std::int32_t size) {
    const char* pairs = digits::decimal_pairs.data();
    char text[32];
    std::memset(text, ' ', sizeof text);
    char* p = text + 16;
    std::uint32_t u = size < 0 ? 0u - static_cast<std::uint32_t>(size)
                               : static_cast<std::uint32_t>(size);
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, pairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, pairs + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    if (size < 0) *--p = '-';
    const std::size_t length = static_cast<std::size_t>(text + 16 - p);
    const std::size_t width = length > 6 ? length : 6;
    std::memcpy(out, text + 16 - width, 16);  // fixed size: one wide copy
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
