#include "messages.hpp"

#include <cstring>

#include "digits.hpp"

namespace {

char* put(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

char* put_number(char* out, std::uint64_t n) { return digits::put_decimal(out, n); }

char* put_page(char* out, const charset::codepage& page) {
    return put(put(put(put(out, page.name), " ("), page.purpose), ")");
}

}  // namespace

char* put_guess_message(char* out, const char* name, const charset::page_guess& guess, const char* guess_name) {
    if (guess.page == nullptr) return out;
    out = put(put(put(out, "quorl: '"), name), "': code page ");
    out = put(put_page(out, *guess.page), ", guessed from ");
    out = put(put_number(out, guess.letters), guess.letters == 1 ? " letter" : " letters");
    if (guess.other != nullptr) {
        out = put(put(put(out, "; "), guess.other->name),
                  " reads differently and fits nearly as well: give --codepage to be sure");
        if (guess_name != nullptr)
            out = put(put(put(out, ", or see them side by side: quorl --guess '"), guess_name), "'");
    }
    return put(out, "\n");
}

char* put_partial_message(char* out, const char* name, std::size_t bytes) {
    out = put(put(put(out, "quorl: '"), name), "' ends in ");
    // A file cut short in a copy must not pass for a whole one.
    if (bytes == 1) return put(out, "1 byte that is not a whole record; it was not listed\n");
    return put(put_number(out, bytes), " bytes that are not a whole record; they were not listed\n");
}

char* put_unseen_message(char* out, const char* name, std::uint64_t record, const charset::codepage& page) {
    out = put(put(put(put_number(put(put(put(out, "quorl: '"), name), "': record "), record),
                      " holds text beyond ASCII that the guess did not see; it was read as code page "),
                  page.name),
              ": give --codepage to be sure\n");
    return out;
}

char* put_ascii_only(char* out, const char* name) {
    return put(put(put(out, "'"), name), "' holds no text beyond ASCII: every code page reads it alike\n");
}

char* put_readings_heading(char* out, const char* name) {
    return put(put(put(out, "Code pages that read '"), name),
               "' differently, best first (fit: lower is better)\n");
}

char* put_reading(char* out, const charset::page_reading& reading) {
    out = put(out, "  ");
    // Tenths, as "2.1".
    out = put_number(out, reading.fit_tenths / 10);
    *out++ = '.';
    *out++ = static_cast<char>('0' + reading.fit_tenths % 10);
    out = put(out, "  ");
    for (std::size_t i = 0; i < reading.count; ++i) out = put_page(i == 0 ? out : put(out, ", "), *reading.pages[i]);
    return put(out, ": ");
}
