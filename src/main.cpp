// quorl: lists a directory file of 114-byte records, or writes its records
// as JSON Lines or CSV.
//
// Exit status: 0 listed; -1 (255) no file name, an unknown option, or
// reading, writing or closing failed; -2 (254) the file cannot be opened.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "guess_report.hpp"
#include "messages.hpp"
#include "write_text.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "reader.hpp"
#include "stream.hpp"
#include "terminal.hpp"

namespace {

constexpr int status_ok = 0;
constexpr int status_failed = -1;
constexpr int status_cannot_open = -2;

// What standard output and standard error are, decided once at the start:
// how names are shown on them, and whether they are Windows consoles.
display out_shown = display::stored;
display err_shown = display::stored;
bool out_console = false;
bool err_console = false;

// A failed write of a message to standard output that the stream's error
// flag does not show (one to a Windows console).
int out_error = 0;

// A message, in pieces, written as `f` shows text. Standard error is
// unbuffered: the pieces go out as they come.
void say(std::FILE* f, std::initializer_list<const char*> pieces) {
    const bool console = f == stderr ? err_console : out_console;
    for (const char* piece : pieces) {
        if (!write_text(f, console, piece) && f == stdout && out_error == 0) out_error = errno != 0 ? errno : EIO;
    }
}

// A line of messages.hpp on `f`: `put` writes it at a place with room for
// `room` bytes besides message_room.
template <typename Put>
void say_made(std::FILE* f, std::size_t room, Put put) {
    char* line = static_cast<char*>(std::malloc(room + message_room));
    if (line == nullptr) return;
    *put(line) = '\0';
    say(f, {line});
    std::free(line);
}

// A problem on standard error: `subject` as it may be shown there.
void tell(problem p, const char* subject = "", const char* detail = "") {
    say_made(stderr, std::strlen(subject) + std::strlen(detail),
             [&](char* at) { return put_problem(at, p, subject, detail); });
}

void tell(problem p, const shown_on& subject, const char* detail = "") { tell(p, subject.c_str(), detail); }

void report_write_error(int error) {
    // A reader that stopped early (quorl big.dir | head) is no error worth a
    // word; where SIGPIPE is not ignored it has ended the process already.
    if (error != EPIPE) tell(problem::cannot_write_output, "", std::strerror(error));
}

// Output still buffered must reach its destination before the status is told.
int finish(int status, bool write_reported = false) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || out_error != 0) {
        if (!write_reported) report_write_error(out_error != 0 ? out_error : errno != 0 ? errno : EIO);
        return status_failed;
    }
    return status;
}

// The listing tells it on standard output in its own words, for the scripts
// that read them there; the reason goes to standard error for every output.
int cannot_open(const options& o, int error) {
    if (o.format == output_format::listing) {
        const shown_on name(out_shown, o.file);
        say_made(stdout, std::strlen(name.c_str()), [&](char* at) { return put_does_not_exist(at, name.c_str()); });
    }
    tell(problem::cannot_open, shown_on(err_shown, o.file), std::strerror(error));
    return finish(status_cannot_open);
}

#ifdef _WIN32
// The command line as Windows holds it, so that any name opens.
wchar_t** wide_argv = nullptr;

// Records arrive as stored, and the exports leave as written: no CR LF or
// end-of-file byte handling on either side.
void set_binary(std::FILE* f) { _setmode(_fileno(f), _O_BINARY); }

// The -o name as Windows holds it.
const void* wide_output(const options& o) {
    return wide_argv[o.output_arg] + o.output_offset;
}

std::FILE* open_file(const options& o) {
    std::FILE* f = _wfopen(wide_argv[o.file_arg], L"rb");
    // Windows refuses to open a folder as "access denied"; say what it is.
    struct _stat64 st;
    if (f == nullptr && errno == EACCES && _wstat64(wide_argv[o.file_arg], &st) == 0 && (st.st_mode & _S_IFDIR) != 0)
        errno = EISDIR;
    return f;
}
#else
void set_binary(std::FILE*) {}

const void* wide_output(const options&) { return nullptr; }

std::FILE* open_file(const options& o) { return std::fopen(o.file, "rb"); }
#endif

// How the output to `f` shows text and names: --utf8 makes the listing a
// UTF-8 terminal's wherever it goes.
display output_display(const options& o, std::FILE* f) {
    return o.utf8 && o.format == output_format::listing ? display::utf8 : display_of(f);
}

// --codepage auto: which page, from how much text, and how sure, before any
// record is written. Text all in ASCII reads alike in every page: nothing
// to tell. When unsure, a file (not standard input, which is gone by then)
// can be shown with --guess.
void tell_guess(const options& o, const charset::page_guess& guess, bool from_stdin) {
    const shown_on name(err_shown, o.file);
    say_made(stderr, 2 * std::strlen(name.c_str()), [&](char* at) {
        return put_guess_message(at, name.c_str(), guess, from_stdin ? nullptr : name.c_str());
    });
}

// --guess: the readings of the text, best first, each with a title or name
// that shows how it differs, shown as the listing shows text on a terminal,
// and as --utf8 does into a file or a pipe; with --json one object for
// scripts. Returns false when the output failed.
bool show_guess(const options& o, record_reader& in, std::FILE* out, display shown, bool console) {
    charset::page_ranking ranking;
    const charset::page_guess guess = guess_input(in, &ranking);
    const shown_on name(o.format == output_format::json ? display::stored : shown, o.file);
    const std::size_t name_length = std::strlen(name.c_str());
    char* line = static_cast<char*>(
        std::malloc(6 * name_length + message_room + reading_room + guess_json_room + 8 * title_bytes));
    if (line == nullptr) return false;
    bool ok = true;
    auto write = [&](const char* end) {
        ok = ok && write_text(out, console, line, static_cast<std::size_t>(end - line));
    };
    errno = 0;
    if (o.format == output_format::json) {
        write(put_guess_json(line, name.c_str(), guess, ranking));
    } else if (guess.page == nullptr) {
        write(put_ascii_only(line, name.c_str()));
    } else {
        write(put_readings_heading(line, name.c_str()));
        for (std::size_t i = 0; i < ranking.count; ++i) {
            const charset::page_reading& r = ranking.readings[i];
            const charset::text_table table =
                shown == display::ascii ? charset::ascii_table() : charset::screen_table(*r.pages[0]);
            char* end = charset::put_text(put_reading(line, r, i == 0 && guess.sure), r.sample, r.sample_length, table);
            *end++ = '\n';
            write(end);
        }
    }
    std::free(line);
    return ok;
}

int cannot_write(const options& o, int error) {
    tell(problem::cannot_write, shown_on(err_shown, o.output), write_reason(error));
    return status_failed;
}

int run(const options& o) {
    const bool to_file = o.output != nullptr && std::strcmp(o.output, "-") != 0;
    if (o.format != output_format::listing && !to_file) set_binary(stdout);
    const bool from_stdin = std::strcmp(o.file, "-") == 0;
    std::FILE* in = stdin;
    if (from_stdin) {
        set_binary(stdin);
    } else {
        errno = 0;
        in = open_file(o);
        if (in == nullptr) return cannot_open(o, errno != 0 ? errno : ENOENT);
    }
    // Records are read in large blocks straight into the loop's own buffer.
    std::setvbuf(in, nullptr, _IONBF, 0);
    record_reader reader(in);
    // Opening a directory succeeds on some systems: to the user that is a
    // file that cannot be opened, as elsewhere.
    if (reader.directory) {
        std::fclose(in);
        return cannot_open(o, EISDIR);
    }
    // -o FILE: nothing is written there before the input is known to be
    // another file.
    output_file file;
    std::FILE* out = stdout;
    display shown = out_shown;
    bool console = out_console;
    if (to_file) {
        errno = 0;
        const output_opened opened =
            open_output(o.output, wide_output(o), in, o.format == output_format::listing, file);
        if (opened != output_opened::ok) {
            const int error = errno != 0 ? errno : EIO;
            if (!from_stdin) std::fclose(in);
            if (opened == output_opened::is_input) {
                tell(problem::output_is_input, shown_on(err_shown, o.output));
                return finish(status_failed);
            }
            if (opened == output_opened::unknown) {
                tell(problem::output_unknown, shown_on(err_shown, o.output), std::strerror(error));
                return finish(status_failed);
            }
            return finish(cannot_write(o, error));
        }
        out = file.file;
        shown = output_display(o, out);
        console = is_console(out);
    }

    // Standard output appending to the input (quorl x.dir >> x.dir) would
    // grow it for as long as the disk allows.
    if (!to_file && same_file(stdout, in) == sameness::same) {
        if (!from_stdin) std::fclose(in);
        tell(problem::stdout_is_input, shown_on(err_shown, o.file));
        return finish(status_failed);
    }

    stream_result result{stream_outcome::done, 0, 0, 0};
    const charset::codepage* page = o.page;
    if (o.guess_only) {
        errno = 0;
        if (!show_guess(o, reader, out, shown, console)) {
            result.outcome = stream_outcome::write_failed;
            result.error = errno != 0 ? errno : EIO;
        } else if (reader.error != 0) {
            result.outcome = stream_outcome::read_failed;
            result.error = reader.error;
        }
        reader.unseen_at = 0;
    } else {
        output_spec spec;
        spec.format = o.format;
        spec.shown = shown;
        spec.console = console;
        spec.page = o.page;
        spec.style = o.style;
        // The byte order mark is for files that a spreadsheet opens; on a
        // terminal it would show as a stray character.
        if (shown != display::stored) spec.style.bom = false;
        stream_opening(reader, out, spec, shown_on(shown, o.file).c_str());
        if (o.guess_page) {
            const charset::page_guess guess = guess_input(reader);
            if (guess.page != nullptr) page = guess.page;
            tell_guess(o, guess, from_stdin);
        }
        result = stream_records(reader, spec, *page);
    }

    const shown_on name(err_shown, o.file);
    int status = status_ok;
    bool write_reported = false;
    if (result.outcome == stream_outcome::write_failed) {
        if (to_file) {
            cannot_write(o, result.error);
        } else {
            report_write_error(result.error);
            write_reported = true;
        }
        status = status_failed;
    } else if (result.outcome == stream_outcome::read_failed) {
        tell(problem::cannot_read, name, std::strerror(result.error));
        status = status_failed;
    } else if (result.partial_bytes != 0) {
        const std::size_t bytes = result.partial_bytes;
        say_made(stderr, std::strlen(name.c_str()), [&](char* at) { return put_partial_message(at, name.c_str(), bytes); });
    }
    if (reader.unseen_at != 0 && result.outcome == stream_outcome::done) {
        const std::uint64_t record = reader.unseen_at;
        say_made(stderr, std::strlen(name.c_str()),
                 [&](char* at) { return put_unseen_message(at, name.c_str(), record, *page); });
    }
    if (!from_stdin && std::fclose(in) != 0) {
        const int error = errno;
        tell(problem::cannot_close, name, std::strerror(error));
        status = status_failed;
    }
    if (to_file) {
        // FILE gets the output only when all of it was read and written.
        if (status != status_ok) {
            discard_output(file);
        } else if (!finish_output(file)) {
            status = cannot_write(o, errno);
        }
    }
    return finish(status, write_reported);
}

int quorl_main(int argc, char** argv) {
    err_shown = display_of(stderr);
    out_console = is_console(stdout);
    err_console = is_console(stderr);
    const options o = parse_options(argc, argv);
    out_shown = output_display(o, stdout);
    switch (o.what) {
    case command::help:
        say(stdout, {help_text});
        return finish(status_ok);
    case command::version:
        say(stdout, {version_text});
        return finish(status_ok);
    case command::bad_option:
        tell(problem::unknown_option, shown_on(err_shown, o.refused));
        return finish(status_failed);
    case command::bad_codepage:
        if (o.value == nullptr) {
            tell(problem::codepage_missing);
        } else {
            tell(problem::codepage_unknown, "", shown_on(err_shown, o.value).c_str());
        }
        return finish(status_failed);
    case command::bad_value:
        if (o.value == nullptr) {
            tell(problem::value_missing, o.refused);
        } else {
            tell(problem::separator_unknown, "", shown_on(err_shown, o.value).c_str());
        }
        return finish(status_failed);
    case command::needs_format:
        tell(problem::needs_export, o.refused);
        return finish(status_failed);
    case command::not_with_guess:
        tell(problem::not_with_guess, o.refused);
        return finish(status_failed);
    case command::usage:
        // The exports keep standard output for records only.
        say(o.format == output_format::listing ? stdout : stderr, {usage_text});
        return finish(status_failed);
    case command::run:
        break;
    }
    if (o.ignored_arg < argc) {
        // Scripts may rely on the rest being ignored; a person should know.
        say_made(stderr, 0, put_ignored_start);
        for (int i = o.ignored_arg; i < argc; ++i) {
            const shown_on arg(err_shown, argv[i]);
            say_made(stderr, std::strlen(arg.c_str()), [&](char* at) { return put_ignored_one(at, arg.c_str()); });
        }
        say_made(stderr, 0, put_line_end);
    }
    return run(o);
}

}  // namespace

#ifdef _WIN32
// The command line arrives in UTF-16, whatever the code page: quorl holds
// each argument in UTF-8 and opens the file by its UTF-16 name.
int wmain(int argc, wchar_t** argv) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    wide_argv = argv;
    char** utf8_argv = static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    if (utf8_argv == nullptr) return status_failed;
    for (int i = 0; i < argc; ++i) {
        const std::size_t n = std::wcslen(argv[i]);
        utf8_argv[i] = static_cast<char*>(std::malloc(3 * n + 1));
        if (utf8_argv[i] == nullptr) return status_failed;
        *utf8_from_utf16(reinterpret_cast<const char16_t*>(argv[i]), n, utf8_argv[i]) = '\0';
    }
    return quorl_main(argc, utf8_argv);
}
#else
// Descriptors 0, 1 and 2 that are closed are held by the null device, so
// that no file quorl opens takes one's place: a temporary output file must
// not receive the messages meant for standard error. Each is opened the
// wrong way round (standard input for writing, the others for reading), so
// that every read or write on it fails with EBADF, as on the closed one.
void hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) close(held);  // the lowest free one is fd
    }
}

int main(int argc, char** argv) {
    hold_standard_descriptors();
    // Past a file-size limit (ulimit -f) a write fails and is told, to a
    // file or to standard output alike, rather than ending quorl unheard.
    std::signal(SIGXFSZ, SIG_IGN);
    return quorl_main(argc, argv);
}
#endif
