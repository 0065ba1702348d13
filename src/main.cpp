// quorl: lists directory files of 114-byte records (one, or with --each
// many, folders of them too), or writes their records as JSON Lines, CSV
// or a workbook, a summary of them, or the readings of their code page.
//
// Exit status: 0 all done; -2 (254) a file cannot be opened; -1 (255) all
// else that failed: no file name, an option refused, reading, writing or
// closing. With --each or --summary, the status of the first failure.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "options.hpp"
#include "run.hpp"
#include "voice.hpp"
#include "write_text.hpp"

namespace {

// What the command line asks for that is no run: help, the version, the
// usage, a refusal; and arguments ignored after the file name.
int quorl_command(const options& o, int argc, char** argv, wchar_t** wide_argv, voice& v) {
    switch (o.what) {
    case command::help:
        v.say(stdout, help_text);
        return v.finish(status_ok);
    case command::version:
        v.say(stdout, version_text);
        return v.finish(status_ok);
    case command::refused:
        v.tell(o.refusal, o.subject, o.detail);
        return v.finish(status_failed);
    case command::usage:
        // The exports keep standard output for records only.
        v.say(o.format == output_format::listing ? stdout : stderr, usage_text);
        return v.finish(status_failed);
    case command::run:
        break;
    }
    if (o.ignored_arg < argc) {
        // Scripts may rely on the rest being ignored; a person should know.
        v.say_made(stderr, 0, put_ignored_start);
        for (int i = o.ignored_arg; i < argc; ++i) {
            const shown_on arg(v.err_shown, argv[i]);
            v.say_made(stderr, std::strlen(arg.c_str()), [&](char* at) { return put_ignored_one(at, arg.c_str()); });
        }
        v.say_made(stderr, 0, put_line_end);
    }
    return run(o, argc, argv, wide_argv, v);
}

// Whether any argument is an option: a person who typed one is at a shell.
bool options_typed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') return true;
    return false;
}

int quorl_main(int argc, char** argv, wchar_t** wide_argv) {
    voice v;
    v.err_shown = display_of(stderr);
    v.out_console = is_console(stdout);
    v.err_console = is_console(stderr);
    options o = parse_options(argc, argv);
    v.out_shown = o.utf8 && o.format == output_format::listing ? display::utf8 : display_of(stdout);
    // Files dropped on quorl.exe, or a file opened with it, arrive with no
    // option in a console window of quorl's own, which closes when quorl
    // ends: every file is listed, and the window waits to be read. Only
    // then: a command typed or run by a program writes the same bytes
    // however it was started, and never waits.
    const bool own_window =
        o.what == command::run && !options_typed(argc, argv) && v.out_console && in_own_window();
    if (own_window) {
        o.each = true;
        o.ignored_arg = argc;
    }
    const int status = quorl_command(o, argc, argv, wide_argv, v);
    if (own_window) {
        char prompt[message_room];
        *put_press_any_key(prompt) = '\0';
        wait_for_key(prompt);
    }
    return status;
}

}  // namespace

#ifdef _WIN32
// The command line arrives in UTF-16, whatever the code page: quorl holds
// each argument in UTF-8 and opens the file by its UTF-16 name.
int wmain(int argc, wchar_t** argv) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    char** utf8_argv = static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    if (utf8_argv == nullptr) return status_failed;
    for (int i = 0; i < argc; ++i) {
        const std::size_t n = std::wcslen(argv[i]);
        utf8_argv[i] = static_cast<char*>(std::malloc(3 * n + 1));
        if (utf8_argv[i] == nullptr) return status_failed;
        *utf8_from_utf16(reinterpret_cast<const char16_t*>(argv[i]), n, utf8_argv[i]) = '\0';
    }
    return quorl_main(argc, utf8_argv, argv);
}
#else
// Descriptors 0, 1 and 2 that are closed are held by an end of a pipe of
// their own, so that no file quorl opens takes one's place: a temporary
// output file must not receive the messages meant for standard error. Each
// holds the wrong end (standard input the writing one, the others the
// reading one), so that every read or write on it fails with EBADF, as on
// the closed one; and being no other file, -o /dev/stdout names it alone,
// and fails as it does.
void hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int ends[2];
        if (pipe(ends) != 0) continue;
        const int held = fd == 0 ? ends[1] : ends[0];
        if (held != fd && dup2(held, fd) != fd) continue;
        for (const int end : ends)
            if (end != fd) close(end);
    }
}

int main(int argc, char** argv) {
    hold_standard_descriptors();
    // Past a file-size limit (ulimit -f) a write fails and is told, to a
    // file or to standard output alike, rather than ending quorl unheard.
    std::signal(SIGXFSZ, SIG_IGN);
    return quorl_main(argc, argv, nullptr);
}
#endif
