// An output's one buffer: text is made straight into it, and leaves through
// a sink in large writes. Whoever writes asks first for the room the text
// may take, and gets it: the buffer flushes what it holds, and grows when
// even an empty buffer is too small (a name of 100,000 bytes).
#pragma once

#include <cstddef>

#include "sink.hpp"

struct out_buffer {
    // What a full buffer holds before it goes out.
    static constexpr std::size_t usual = 64 * 1024;

    explicit out_buffer(sink out) : to(out) {}
    out_buffer(const out_buffer&) = delete;
    out_buffer& operator=(const out_buffer&) = delete;
    ~out_buffer();

    // At least n bytes free at the returned place, which the caller fills
    // and hands back to done(); nullptr when the output failed or memory ran
    // out (`failed` is set, and nothing more is written).
    char* reserve(std::size_t n);
    void done(char* filled_to) { next = filled_to; }
    // n bytes as they are.
    bool put(const char* text, std::size_t n);
    // What it holds, out through the sink.
    bool flush();

    sink to;
    char* begin = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    bool failed = false;
};
