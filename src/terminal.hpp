// Keeping bytes from files and the command line from driving a terminal.
#pragma once

#include <cstddef>
#include <cstdio>

// True when `f` is a terminal, where control bytes from the data would be
// taken as commands (clearing the screen, retitling the window, writing to
// the clipboard) rather than shown.
bool is_terminal(std::FILE* f);

// Turns each control byte (0x01 to 0x1F and 0x7F) of the n bytes at p into
// '?', one for one, so columns stay where they are. NUL, which ends a
// record's text, and bytes from 0x80 up are left as they are.
void mask_controls(unsigned char* p, std::size_t n);

// `text` as it may be shown on `f`: the text itself, or a masked copy when
// `f` is a terminal. Plain C memory rather than std::string keeps the C++
// library out of the program, and so its start-up cost and memory.
class shown_on {
public:
    shown_on(std::FILE* f, const char* text);
    ~shown_on();
    shown_on(const shown_on&) = delete;
    shown_on& operator=(const shown_on&) = delete;

    const char* c_str() const { return text_; }

private:
    char* copy_ = nullptr;
    const char* text_;
};
