// The writer behind every output: text to a stream as it is, or to a
// Windows console as its characters in UTF-16; and a name from a UTF-16
// command line in UTF-8. The conversions are plain functions, built and
// tested on every machine; only the console calls themselves are Windows'.
#pragma once

#include <cstddef>
#include <cstdio>

// True when `f` is a Windows console (what GetConsoleMode accepts: the NUL
// device, files and pipes are not). Never on other systems.
bool is_console(std::FILE* f);

// Writes the n UTF-16 units at `w` as UTF-8 at `out` (room for 3 n bytes),
// an unpaired surrogate as the three bytes UTF-8's form gives it (ED A0 80
// for D800: no well-formed UTF-8); returns the end. No NUL is added.
char* utf8_from_utf16(const char16_t* w, std::size_t n, char* out);

// Writes the n bytes of UTF-8 at `text` as UTF-16 for the console at `out`
// (room for 2 n units), each line feed as CR LF unless a CR is already
// before it (`after_cr` carries that from one call to the next); a byte that
// is not part of well-formed UTF-8 becomes '?'. Returns the end.
char16_t* console_text(const char* text, std::size_t n, char16_t* out, bool& after_cr);

// Writes n bytes of text to `f`: as they are, or, when `f` is a console
// (is_console), as the characters of their UTF-8 through WriteConsoleW. Text
// given in one call must end on a character boundary. False, with errno set,
// when the write failed.
bool write_text(std::FILE* f, bool console, const char* text, std::size_t n);

// write_text of a NUL-terminated text.
bool write_text(std::FILE* f, bool console, const char* text);

// Windows: whether quorl runs in a console window of its own, which closes
// when it ends (started from Explorer, with files dropped on it or a file
// opened with it): the console holds quorl alone and its input is that
// console. From a shell the console holds the shell too. Never elsewhere.
bool in_own_window();

// Windows: waits for a key pressed in the console window; `prompt` is
// written first.
void wait_for_key(const char* prompt);
