// Where an output's bytes go: a file or a stream's buffer on the command
// line, memory in the page. The frame's text and the workbook are both
// written through one.
#pragma once

#include <cstddef>
#include <cstdint>

struct sink {
    bool (*write)(void* to, const char* text, std::size_t n);
    void* to;
    // Where the bytes already written can be written over (a file of quorl's
    // own, memory): n bytes at `offset` from the first byte written. nullptr
    // for a stream that only goes on (a pipe, standard output).
    bool (*overwrite)(void* to, std::uint64_t offset, const char* text, std::size_t n) = nullptr;

    // False when the output failed.
    bool put(const char* text, std::size_t n) { return write(to, text, n); }
    bool put(const char* text);
};
