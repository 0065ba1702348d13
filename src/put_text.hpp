// Text of quorl's own (a word, a page's name, an error's words) at `out`,
// without its NUL; returns the end. Made lines count their room where they
// are made.
#pragma once

#include <cstring>

inline char* put_text(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}
