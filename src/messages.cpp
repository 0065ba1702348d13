#include "messages.hpp"

#include <cstdio>
#include <cstring>

namespace {

char* put(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

char* put_number(char* out, std::size_t n) {
    return out + std::snprintf(out, 24, "%lu", static_cast<unsigned long>(n));
}

}  // namespace

char* put_guess_message(char* out, const char* name, const charset::page_guess& guess) {
    if (guess.page == nullptr) return out;
    out = put(put(put(out, "quorl: '"), name), "': code page ");
    out = put(put(put(put(out, guess.page->name), " ("), guess.page->purpose), "), guessed from ");
    out = put(put_number(out, guess.letters), guess.letters == 1 ? " letter" : " letters");
    if (guess.other != nullptr)
        out = put(put(put(out, "; "), guess.other->name),
                  " reads differently and fits nearly as well: give --codepage to be sure");
    return put(out, "\n");
}

char* put_partial_message(char* out, const char* name, std::size_t bytes) {
    out = put(put(put(out, "quorl: '"), name), "' ends in ");
    // A file cut short in a copy must not pass for a whole one.
    if (bytes == 1) return put(out, "1 byte that is not a whole record; it was not listed\n");
    return put(put_number(out, bytes), " bytes that are not a whole record; they were not listed\n");
}
