/*
 * Chooses the form in which text suits a stream, and rewrites names to match. Streams that are not
 * terminals keep the stored bytes; on a terminal, unwanted bytes or sequences become '?'. The
 * shown_on object holds the rewritten copy for as long as it lives.
 */
#include "terminal.hpp"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "write_text.hpp"
#include "utf8.hpp"

#include "platform.hpp"

// The first non-empty value decides alone: with lc_all "C" and lang "en_US.UTF-8" the result is
// false.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* value = nullptr;
    for (const char* v : {lc_all, lc_ctype, lang}) {
        if (v != nullptr && *v != '\0') {
            value = v;
            break;
        }
    }
    if (value == nullptr) return false;
    for (const char* p = value; *p != '\0'; ++p) {
        // Setting bit 0x20 lowers ASCII letters. The terminator becomes a space and matches
        // nothing, so the chained tests stop before reading past it.
        auto is = [&](std::size_t i, char lower) { return (p[i] | 0x20) == lower; };
        if (is(0, 'u') && is(1, 't') && is(2, 'f')) {
            if (p[3] == '8') return true;
            if (p[3] == '-' && p[4] == '8') return true;
        }
    }
    return false;
}

display display_of(std::FILE* f) {
    if (!is_terminal(f)) return display::stored;
    return terminal_shows_utf8() ? display::utf8 : display::ascii;
}

// Writes no terminator and never more than `n` bytes, since a replaced sequence shrinks to one
// '?'.
char* put_shown_name(char* out, const char* name, std::size_t n, display d) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    if (d == display::stored) {
        std::memcpy(out, p, n);
        return out + n;
    }
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (d == display::ascii) {
            *out++ = b < 0x20 || (b >= 0x7f && b < 0xa0) ? '?' : static_cast<char>(b);
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(p + i, n - i);
        // C0 and C1 controls and DEL: U+0080 to U+009F are C2 80 to C2 9F.
        const bool control = length == 0 || (length == 1 && (b < 0x20 || b == 0x7f)) ||
                             (length == 2 && b == 0xc2 && p[i + 1] < 0xa0) ||
                             (length >= 2 && is_bidi_control(utf8_code_point(p + i, length)));
        if (control) {
            *out++ = '?';
            // Length 0 marks an invalid sequence: one byte is skipped and decoding resumes at the
            // next.
            i += length == 0 ? 1 : length;
        } else {
            std::memcpy(out, p + i, length);
            out += length;
            i += length;
        }
    }
    return out;
}

shown_on::shown_on(display d, const char* text) : text_(text) {
    // Here `text_` stays the caller's pointer, so that text must outlive this object.
    if (d == display::stored) return;
    const std::size_t length = std::strlen(text);
    copy_ = static_cast<char*>(std::malloc(length + 1));
    if (copy_ == nullptr) {
        text_ = "?";  // out of memory: hide the name rather than show it raw
        return;
    }
    *put_shown_name(copy_, text, length, d) = '\0';
    text_ = copy_;
}

shown_on::~shown_on() { std::free(copy_); }
