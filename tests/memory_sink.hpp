// A sink that keeps the workbook in memory, and can write over what it
// holds as -o FILE's temporary file can: for the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sink.hpp"

struct memory_sink {
    std::string bytes;
};

inline sink to_memory(memory_sink& m) {
    return sink{[](void* to, const char* text, std::size_t n) {
                    static_cast<memory_sink*>(to)->bytes.append(text, n);
                    return true;
                },
                &m,
                [](void* to, std::uint64_t offset, const char* text, std::size_t n) {
                    std::string& bytes = static_cast<memory_sink*>(to)->bytes;
                    if (offset > bytes.size() || n > bytes.size() - offset) return false;
                    bytes.replace(static_cast<std::size_t>(offset), n, text, n);
                    return true;
                }};
}
