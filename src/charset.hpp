// The PC code pages the directory files' text was written in, and the tables
// that turn each stored byte into what an output shows of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codepage_data.hpp"
#include "digits.hpp"
#include "utf8.hpp"

namespace charset {

using codepage = codepage_data::page;

// Code page 437, the PC's own, unless the user names another.
inline constexpr const codepage& default_codepage = codepage_data::pages[0];

// The two words are the same letters in any case ("MIK", "mik").
bool same_letters(const char* a, const char* b);

// The page that `given` names: a number of the table, with "cp" or "ibm"
// before it or not ("866", "cp866", "IBM866"), or "mik", in any case;
// nullptr when it names none.
const codepage* find_codepage(const char* given);

// The pages offered, for messages: "437, 737, ..., MIK".
inline constexpr const char* codepage_list = codepage_data::page_list;

// The character byte b stands for on page p: ASCII below 0x80 on every page
// offered; U+FFFD where the page gives none.
constexpr char16_t character(const codepage& p, unsigned char b) {
    return b < 0x80 ? char16_t{b} : p.upper[b - 0x80u];
}

// Bytes 0x01 to 0x1F and 0x7F: written raw to a terminal they are commands.
constexpr bool is_control(unsigned char b) { return (b != 0 && b < 0x20) || b == 0x7f; }

// The character a person is shown for byte b: a control byte as the glyph
// the PC's screen font drew for it (0x01 a smiling face, 0x7F a house),
// which nothing takes as a command; every other byte as character() says.
constexpr char16_t screen_character(const codepage& p, unsigned char b) {
    if (b == 0x7f) return codepage_data::screen_del;
    if (b < 0x20) return codepage_data::screen_controls[b];
    return character(p, b);
}

// A short text and its length: what one stored byte becomes in an output.
struct byte_text {
    std::uint64_t bytes;   // the text's bytes, the first in the low byte
    std::uint64_t length;  // 0 to 8
};

constexpr byte_text text_of(const char* s, std::uint64_t length) {
    std::uint64_t bytes = 0;
    for (std::uint64_t i = 0; i < length; ++i)
        bytes |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
    return {bytes, length};
}

// The UTF-8 text of character c.
constexpr byte_text utf8(char16_t c) {
    char text[4] = {};
    const char* end = put_utf8(text, c);
    return text_of(text, static_cast<std::uint64_t>(end - text));
}

// What each of the 256 byte values becomes in one output, split in two
// tables so that writing a byte is a load, a store and an add.
struct text_table {
    std::array<std::uint64_t, 256> bytes;   // the text, its first byte lowest
    std::array<std::uint64_t, 256> length;  // 0 to 8
};

template <typename Text>
constexpr text_table make_text_table(Text text) {
    text_table t{};
    for (unsigned b = 0; b < 256; ++b) {
        const byte_text x = text(static_cast<unsigned char>(b));
        t.bytes[b] = x.bytes;
        t.length[b] = x.length;
    }
    return t;
}

// The tables the listing and CSV build theirs from. Each is made once, at
// start, for the page chosen.
// Every byte as its character in UTF-8, control bytes as stored: the data.
text_table utf8_table(const codepage& p);
// Every byte as the character a person is shown (screen_character), in
// UTF-8: for a UTF-8 terminal, a Windows console and --utf8.
text_table screen_table(const codepage& p);
// Printable ASCII as it is and every other byte as '?', for a terminal that
// shows nothing beyond ASCII.
text_table ascii_table();

// Writes the text of the n bytes at p through table t; returns the end.
// Stores a whole word for each byte: up to 8 bytes past the end may be
// overwritten.
inline char* put_text(char* out, const unsigned char* p, std::size_t n, const text_table& t) {
    // Each byte is held in a local before the store: written through a char
    // pointer, the store could otherwise change p[i] and force a reload.
#pragma GCC unroll 4
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        digits::store_le64(out, t.bytes[b]);
        out += t.length[b];
    }
    return out;
}

// put_text unrolled by hand, for the listing's short fields (8 and 33
// bytes), where GCC leaves the loop above rolled; on the exports' longer
// fields the loop above mispredicts less at its end.
inline char* put_text_unrolled(char* out, const unsigned char* p, std::size_t n, const text_table& t) {
    auto put = [&t](char* o, unsigned char b) {
        digits::store_le64(o, t.bytes[b]);
        return o + t.length[b];
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const unsigned char b0 = p[i], b1 = p[i + 1], b2 = p[i + 2], b3 = p[i + 3];
        out = put(put(put(put(out, b0), b1), b2), b3);
    }
    for (; i < n; ++i) out = put(out, p[i]);
    return out;
}

}  // namespace charset
