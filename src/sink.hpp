// Where an output's bytes go: a file or a stream's buffer on the command
// line, memory in the page. The frame's text and the workbook are both
// written through one.
#pragma once

#include <cstddef>

struct sink {
    bool (*write)(void* to, const char* text, std::size_t n);
    void* to;

    // False when the output failed.
    bool put(const char* text, std::size_t n) { return write(to, text, n); }
    bool put(const char* text);
};
