/*
 * Gathers small pieces of text and sends them to the sink in order; once a write or an allocation
 * fails, `failed` stays set and every later call gives up at once.
 */
#include "out_buffer.hpp"

#include <cstdlib>
#include <cstring>

out_buffer::~out_buffer() { std::free(begin); }

bool out_buffer::flush() {
    if (failed) return false;
    const auto n = static_cast<std::size_t>(next - begin);
    next = begin;
    if (n != 0 && !to.put(begin, n)) failed = true;
    return !failed;
}

char* out_buffer::reserve(std::size_t n) {
    if (failed) return nullptr;
    if (n <= static_cast<std::size_t>(end - next)) return next;
    if (!flush()) return nullptr;
    // The flush has emptied the buffer, so realloc has no text to keep and next restarts at begin:
    // a first reserve(100) makes 65,636 bytes.
    if (n > static_cast<std::size_t>(end - begin)) {
        // Room for this text and a full buffer's worth after it.
        const std::size_t capacity = n + usual;
        char* bigger = static_cast<char*>(std::realloc(begin, capacity));
        if (bigger == nullptr) {
            failed = true;
            return nullptr;
        }
        begin = next = bigger;
        end = begin + capacity;
    }
    return next;
}

bool out_buffer::put(const char* text, std::size_t n) {
    // Long text goes out as it is, rather than through a copy.
    if (n > usual / 2) {
        // What is held goes first, or the long text would overtake it.
        if (!flush()) return false;
        if (!to.put(text, n)) failed = true;
        return !failed;
    }
    char* at = reserve(n);
    if (at == nullptr) return false;
    std::memcpy(at, text, n);
    next = at + n;
    return true;
}
