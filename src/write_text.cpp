/*
 * Converts text between UTF-8 and UTF-16, and writes text to a console or a stream. Both
 * converters fill a buffer the caller must have sized and return the end of what they wrote.
 * Writing goes through write_console for a console, otherwise through fwrite.
 */
#include "write_text.hpp"

#include <cerrno>
#include <cstring>

#include "utf8.hpp"

#include "platform.hpp"

char* utf8_from_utf16(const char16_t* w, std::size_t n, char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = w[i];
        // A pair of surrogates is one character. A lone surrogate stays
        // itself, in the three bytes UTF-8's form would give it: the
        // exports' file field then writes the name losslessly
        // (file_name.hpp), and no two names meet.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && w[i + 1] >= 0xdc00 && w[i + 1] <= 0xdfff) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xd800) << 10) + (w[i + 1] - 0xdc00u);
            ++i;
        }
        out = put_utf8(out, c);
    }
    return out;
}

char16_t* console_text(const char* text, std::size_t n, char16_t* out, bool& after_cr) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            if (b == '\n' && !after_cr) *out++ = u'\r';
            *out++ = static_cast<char16_t>(b);
            after_cr = b == '\r';
            ++i;
            continue;
        }
        // Another character now stands after any CR, so the next line feed needs its own.
        after_cr = false;
        const std::size_t length = utf8_sequence_length(p + i, n - i);
        if (length == 0) {
            *out++ = u'?';
            // Only one byte is passed over, so a valid character right after a bad byte is still
            // read: E2 41 becomes "?A".
            ++i;
            continue;
        }
        const char32_t c = utf8_code_point(p + i, length);
        if (c >= 0x10000) {
            *out++ = static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            *out++ = static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

bool write_text(std::FILE* f, bool console, const char* text, std::size_t n) {
    if (console) return write_console(f, text, n);
    // Cleared first, so that an older error is not taken for this write's; a short write that sets
    // none reports EIO.
    errno = 0;
    if (std::fwrite(text, 1, n, f) == n) return true;
    if (errno == 0) errno = EIO;
    return false;
}

bool write_text(std::FILE* f, bool console, const char* text) {
    return write_text(f, console, text, std::strlen(text));
}
