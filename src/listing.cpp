#include "listing.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "digits.hpp"
#include "ptime.hpp"
#include "text_run.hpp"

namespace {

using digits::ascii_zeros;
using digits::eight_digits;
using digits::load_le64;
using digits::store_le64;
using digits::first_zero_byte;

constexpr std::uint64_t spaces = 0x2020202020202020;

// Mask of the bytes before the first zero byte; all bytes if there is none.
std::uint64_t before_first_zero(std::uint64_t v) {
    const std::uint64_t z = first_zero_byte(v);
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

// "%6ld": signed decimal right-aligned in 6 columns, wider when it needs to be.
char* put_size(char* out, std::int32_t size) {
    const std::uint32_t u = size < 0 ? 0u - static_cast<std::uint32_t>(size)
                                     : static_cast<std::uint32_t>(size);
    const std::uint32_t high = u / 100000000;  // the ninth and tenth digits: 0 to 42
    const std::uint64_t low = eight_digits(u % 100000000);
    // The number ends at text[24]: the low eight digits in text[16..24), the
    // high two before them, the sign before the first digit shown.
    char text[40];
    // Word stores, not memset, for the same reason as in put_title.
    store_le64(text + 8, spaces);
    store_le64(text + 16, spaces);
    store_le64(text + 24, spaces);
    store_le64(text + 32, spaces);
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
    // Five word copies, the end cut below. Spelled out: as one memcpy, GCC
    // sometimes expands it to a slow string instruction.
    const std::uint64_t w0 = load_le64(title), w1 = load_le64(title + 8), w2 = load_le64(title + 16),
                        w3 = load_le64(title + 24), w4 = load_le64(title + 32);
    store_le64(out, w0);
    store_le64(out + 8, w1);
    store_le64(out + 16, w2);
    store_le64(out + 24, w3);
    store_le64(out + 32, w4);
#pragma GCC unroll 4
    for (int word = 0; word < 4; ++word) {
        const std::uint64_t z = first_zero_byte(load_le64(title + 8 * word));
        if (z != 0) return out + 8 * word + std::countr_zero(z) / 8;
    }
    return out + (title[32] == '\0' ? 32 : 33);
}

// put_name through a table. A name of plain bytes, the usual case, is
// written as put_name writes it.
char* put_name_text(char* out, const char* name, const charset::text_table& text) {
    // The chunk may reach past the 8 bytes, never past the record.
    const text_run::chunk c(reinterpret_cast<const unsigned char*>(name));
    // A NUL is marked too: when the first mark is one, or there is none in
    // the 8 bytes, every byte shown is plain.
    const auto first = static_cast<std::size_t>(std::countr_zero(c.special<0, 0>() | 0x100));
    if (first == 8 || name[first] == '\0') return put_name(out, name);
    const auto n = static_cast<std::size_t>(std::countr_zero(c.nul() | 0x100));
    out = charset::put_text_unrolled(out, reinterpret_cast<const unsigned char*>(name), n, text);
    store_le64(out, spaces);
    return out + (8 - n);
}

// The columns before and after the names, shared by both rows.
char* put_time_and_size(char* out, const dir_entry& e) {
    *out++ = ' ';
    put_time_stamp(out, e.time);
    out += time_stamp_length;
    *out++ = ' ';
    out = put_size(out, e.size);
    *out++ = ' ';
    return out;
}

}  // namespace

// Flattened: with the pieces shared by two rows, GCC would otherwise stop
// inlining them, and a call per column costs the listing about 6%.
[[gnu::flatten]] char* format_text_row(char* out, const dir_entry& e, const charset::text_table& text) {
    out = put_file_no(out, e.file_no);
    *out++ = ' ';
    out = put_name_text(out, e.from, text);
    *out++ = ' ';
    out = put_name_text(out, e.to, text);
    out = put_time_and_size(out, e);
    out = text_run::put_short_field<33>(out, e.title, text);
    *out++ = '\n';
    return out;
}

[[gnu::flatten]] char* format_row(char* out, const dir_entry& e) {
    out = put_file_no(out, e.file_no);
    *out++ = ' ';
    out = put_name(out, e.from);
    *out++ = ' ';
    out = put_name(out, e.to);
    out = put_time_and_size(out, e);
    out = put_title(out, e.title);
    *out++ = '\n';
    return out;
}

char* put_count_line(char* out, std::uint64_t count) {
    out = digits::put_literal(out, "\n  ");
    out = digits::put_decimal(out, count);
    return digits::put_literal(out, " entries listed.\n");
}

char* put_files_count_line(char* out, std::uint64_t count, std::uint64_t files) {
    out = digits::put_literal(out, "\n  ");
    out = digits::put_decimal(out, count);
    out = digits::put_literal(out, " entries listed in ");
    out = digits::put_decimal(out, files);
    return files == 1 ? digits::put_literal(out, " file.\n") : digits::put_literal(out, " files.\n");
}
