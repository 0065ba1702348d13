/*
 * Turns a code page name given by the user into an entry of the page table, and builds the
 * byte-to-text tables for a page. The tables differ only in the function that maps one byte, which
 * make_text_table runs for all 256 values.
 */
#include "charset.hpp"

#include <cstring>

namespace charset {

namespace {

bool starts_with_letters(const char* text, const char* prefix, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] == '\0' || (text[i] | 0x20) != prefix[i]) return false;
    return true;
}

}  // namespace

bool same_letters(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    // Equal only if both words ended together: "mi" against "mik" leaves '\0' against 'k'.
    return *a == *b;
}

// "IBM866" leaves "866" in `number`, which is compared exactly with the numbered pages. Named
// pages are compared with the whole of `given`.
const codepage* find_codepage(const char* given) {
    const char* number = given;
    if (starts_with_letters(given, "cp", 2)) number = given + 2;
    else if (starts_with_letters(given, "ibm", 3)) number = given + 3;
    const bool digits = *number >= '0' && *number <= '9';
    for (const codepage& p : codepage_data::pages) {
        const bool numbered = p.name[0] >= '0' && p.name[0] <= '9';
        // A prefix goes with a number only: "cpmik" names nothing.
        if (numbered ? digits && std::strcmp(number, p.name) == 0 : same_letters(given, p.name)) return &p;
    }
    return nullptr;
}

text_table utf8_table(const codepage& p) {
    return make_text_table([&p](unsigned char b) { return utf8(character(p, b)); });
}

text_table screen_table(const codepage& p) {
    return make_text_table([&p](unsigned char b) { return utf8(screen_character(p, b)); });
}

text_table ascii_table() {
    return make_text_table(
        [](unsigned char b) { return b >= 0x20 && b < 0x7f ? byte_text{b, 1} : byte_text{'?', 1}; });
}

}  // namespace charset
