// quorl's standard output and standard error as the messages see them:
// what each shows, decided once at the start, and the lines told on them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages.hpp"
#include "terminal.hpp"

struct voice {
    display out_shown = display::stored;
    display err_shown = display::stored;
    bool out_console = false;  // a Windows console
    bool err_console = false;
    // A failed write of a message to standard output that the stream's
    // error flag does not show (one to a Windows console).
    int out_error = 0;

    // `text` on `f` as `f` shows text. Standard error is unbuffered: the
    // pieces go out as they come.
    void say(std::FILE* f, const char* text);

    // A line of messages.hpp on `f`: `put` writes it at a place with room
    // for `room` bytes besides message_room.
    template <typename Put>
    void say_made(std::FILE* f, std::size_t room, Put put) {
        char* line = static_cast<char*>(std::malloc(room + message_room));
        if (line == nullptr) return;
        *put(line) = '\0';
        say(f, line);
        std::free(line);
    }

    // A problem on standard error: `subject` and `detail` as they may be
    // shown there.
    void tell(problem p, const char* subject = "", const char* detail = "");

    // A failed write to standard output; a reader that stopped early
    // (quorl big.dir | head) is no error worth a word.
    void tell_write_error(int error);

    // Output still buffered reaches its destination before the status is
    // told: a failure there is the run's failure.
    int finish(int status, bool write_reported = false);
};

inline constexpr int status_ok = 0;
inline constexpr int status_failed = -1;
inline constexpr int status_cannot_open = -2;
