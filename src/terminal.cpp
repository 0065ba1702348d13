#include "terminal.hpp"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

bool is_terminal(std::FILE* f) {
#ifdef _WIN32
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

void mask_controls(unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if ((p[i] != 0 && p[i] < 0x20) || p[i] == 0x7f) p[i] = '?';
    }
}

shown_on::shown_on(std::FILE* f, const char* text) : text_(text) {
    if (!is_terminal(f)) return;
    const std::size_t length = std::strlen(text);
    copy_ = static_cast<char*>(std::malloc(length + 1));
    if (copy_ == nullptr) {
        text_ = "?";  // out of memory: hide the name rather than show it raw
        return;
    }
    std::memcpy(copy_, text, length + 1);
    mask_controls(reinterpret_cast<unsigned char*>(copy_), length);
    text_ = copy_;
}

shown_on::~shown_on() { std::free(copy_); }
