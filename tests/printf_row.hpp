// The row as printf makes it with the listing's format: the reference the
// fast row formatter must match byte for byte. printf's precision lets it
// read string fields that hold no NUL.
#pragma once

#include <cstdio>
#include <string>

#include "dir_entry.hpp"
#include "ptime_text.hpp"

inline std::string printf_row(const dir_entry& e) {
    char text[256];
    const int length = std::snprintf(
        text, sizeof text, "%8lx %-8.8s %-8.8s %-11.11s %6ld %-.33s\n",
        static_cast<unsigned long>(e.file_no), e.from, e.to, ptime(e.time),
        static_cast<long>(e.size), e.title);
    return std::string(text, static_cast<std::size_t>(length));
}
