// What each output shows, and keeping bytes from files and the command line
// from driving a terminal.
#pragma once

#include <cstddef>
#include <cstdio>

// What an output stream is, decided once at the start.
enum class display {
    stored,  // a file or a pipe: the bytes exactly as stored
    utf8,    // a terminal that shows UTF-8 (on Windows, every console)
    ascii,   // a terminal that shows ASCII only, or any other character set
};

// True when `f` is a terminal (on Windows, a console), where control bytes
// from the data would be taken as commands (clearing the screen, retitling
// the window, writing to the clipboard) rather than shown.
bool is_terminal(std::FILE* f);

// The display of `f`: stored when it is no terminal; otherwise utf8 when the
// locale's character set is UTF-8 (on Windows: always), else ascii.
display display_of(std::FILE* f);

// The locale's character set is UTF-8: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty names it ("C.UTF-8", "en_US.utf8", "UTF-8"), in
// any case. Decided from the values alone, whatever locales are installed.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// Writes the n bytes of a name from the command line at `out` as they may be
// shown on `d`; returns the end. Never longer than the name.
// - utf8: well-formed UTF-8 as it is, but U+0001 to U+001F, U+007F,
//   U+0080 to U+009F and the bidirectional controls (U+061C, U+200E,
//   U+200F, U+202A to U+202E, U+2066 to U+2069) each as one '?'; every byte
//   of an ill-formed sequence as one '?'.
// - ascii: 0x01 to 0x1F, 0x7F and 0x80 to 0x9F as '?', the rest as it is.
// - stored: as it is.
char* put_shown_name(char* out, const char* name, std::size_t n, display d);

// `text` as it may be shown on `d`: the text itself, or a copy made by
// put_shown_name. Plain C memory rather than std::string keeps the C++
// library out of the program, and so its start-up cost and memory.
class shown_on {
public:
    shown_on(display d, const char* text);
    ~shown_on();
    shown_on(const shown_on&) = delete;
    shown_on& operator=(const shown_on&) = delete;

    const char* c_str() const { return text_; }

private:
    char* copy_ = nullptr;
    const char* text_;
};
