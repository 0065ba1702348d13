/*
 * Writes a guess and its ranking as one line of JSON. The file name and the samples take different
 * ways out: the name is read as UTF-8 and mended byte by byte, while a sample is still in its
 * page's own bytes and goes through a table from json_text. Each writer returns the new end, so
 * calls nest and `out` must be taken from every result; the caller provides the room.
 */
#include "guess_report.hpp"

#include <cstring>

#include "json_row.hpp"
#include "messages.hpp"
#include "put_text.hpp"
#include "utf8.hpp"

namespace {

// A JSON string of UTF-8 text: quotes, backslashes and control characters
// escaped, and each byte that is no part of a UTF-8 character as U+FFFD.
char* put_json_string(char* out, const char* text) {
    static const char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const std::size_t n = std::strlen(text);
    *out++ = '"';
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == '"' || b == '\\') {
                *out++ = '\\';
                *out++ = static_cast<char>(b);
            } else if (b < 0x20 || b == 0x7f) {
                out = put_text(out, "\\u00");
                *out++ = hex[b >> 4];
                *out++ = hex[b & 15];
            } else {
                *out++ = static_cast<char>(b);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(p + i, n - i);
        if (length == 0) {
            out = put_utf8(out, U'\uFFFD');
            // Steps over one byte only, so that a character starting right after a bad byte is
            // still found.
            ++i;
        } else {
            std::memcpy(out, p + i, length);
            out += length;
            i += length;
        }
    }
    *out++ = '"';
    return out;
}

}  // namespace

char* put_guess_json(char* out, const char* name, const charset::page_guess& guess,
                     const charset::page_ranking& ranking) {
    out = put_json_string(put_text(out, "{\"file\":"), name);
    out = put_text(put_text(out, ",\"sure\":"), guess.sure ? "true" : "false");
    out = put_text(out, ",\"page\":");
    // The null must stand without quotes, so the quotes belong to the other branch. Page names go
    // out unescaped.
    out = guess.page == nullptr ? put_text(out, "null") : put_text(put_text(put_text(out, "\""), guess.page->name), "\"");
    out = digits::put_decimal(put_text(out, ",\"letters\":"), guess.letters);
    out = put_text(out, ",\"readings\":[");
    for (std::size_t i = 0; i < ranking.count; ++i) {
        const charset::page_reading& r = ranking.readings[i];
        out = put_text(out, i == 0 ? "{\"pages\":[" : ",{\"pages\":[");
        for (std::size_t k = 0; k < r.count; ++k) out = put_text(put_text(put_text(out, k == 0 ? "\"" : ",\""), r.pages[k]->name), "\"");
        out = put_fit(put_text(out, "],\"fit\":"), r);
        out = put_text(out, ",\"sample\":\"");
        // The pages of a reading read the text alike, so the first one serves for all; a reading
        // must therefore have at least one page.
        out = charset::put_text(out, r.sample, r.sample_length, json_text(*r.pages[0]));
        out = put_text(out, "\"}");
    }
    return put_text(out, "]}\n");
}
