#include "terminal.hpp"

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

std::string shown_on(std::FILE* f, const char* text) {
    std::string shown(text);
    if (is_terminal(f)) mask_controls(reinterpret_cast<unsigned char*>(shown.data()), shown.size());
    return shown;
}
