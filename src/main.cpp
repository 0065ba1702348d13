// quorl: lists a directory file of 114-byte records, or writes its records
// as JSON Lines or CSV.
//
// Exit status: 0 listed; -1 (255) no file name, an unknown option, or
// reading, writing or closing failed; -2 (254) the file cannot be opened.
// With --each, the status of the first file that was not listed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <optional>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "archive.hpp"
#include "guess_report.hpp"
#include "csv_row.hpp"
#include "file_table.hpp"
#include "json_row.hpp"
#include "listing.hpp"
#include "write_text.hpp"
#include "messages.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "reader.hpp"
#include "stream.hpp"
#include "summary.hpp"
#include "terminal.hpp"
#include "xlsx.hpp"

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

const void* wide_arg(int i) { return wide_argv[i]; }

std::FILE* open_file(const char*, const void* wide) {
    const auto* name = static_cast<const wchar_t*>(wide);
    std::FILE* f = _wfopen(name, L"rb");
    // Windows refuses to open a folder as "access denied"; say what it is.
    struct _stat64 st;
    if (f == nullptr && errno == EACCES && _wstat64(name, &st) == 0 && (st.st_mode & _S_IFDIR) != 0) errno = EISDIR;
    return f;
}
#else
void set_binary(std::FILE*) {}

const void* wide_output(const options&) { return nullptr; }

const void* wide_arg(int) { return nullptr; }

std::FILE* open_file(const char* name, const void*) { return std::fopen(name, "rb"); }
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
bool show_guess(const options& o, const char* file, record_reader& in, std::FILE* out, display shown, bool console) {
    charset::page_ranking ranking;
    const charset::page_guess guess = guess_input(in, &ranking);
    const shown_on name(o.format == output_format::json ? display::stored : shown, file);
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

// One run: the output and what became of the files, across every file of
// --each.
struct run_state {
    explicit run_state(const options& given) : o(given) {}

    const options& o;
    bool to_file = false;       // -o FILE (not -)
    output_file file;           // -o FILE, once opened
    bool output_opened = false;
    std::FILE* out = stdout;
    display shown = display::stored;
    bool console = false;
    output_spec spec;
    int status = status_ok;       // that of the first file not listed
    bool stopped = false;         // the output failed: no more files are tried
    bool write_reported = false;  // a failed write to standard output was told
    std::uint64_t files = 0;      // files found to list
    std::uint64_t listed = 0;     // listings written
    std::uint64_t entries = 0;    // rows in them
    file_summary total;           // --summary: every file's records
    bool summary_started = false;
    std::optional<xlsx_book> book;  // --xlsx
    int book_error = 0;             // errno of the workbook's failed write
};

// One file of the run, as given or found.
struct input {
    const char* name;
    const void* wide;  // Windows: the name in UTF-16
    bool from_stdin;
    std::FILE* file = nullptr;
};

void failed(run_state& run, int status) {
    if (run.status == status_ok) run.status = status;
}

int cannot_write(run_state& run, int error) {
    tell(problem::cannot_write, shown_on(err_shown, run.o.output), write_reason(error));
    return status_failed;
}

void put_table_row(run_state& run, const file_row& row);

// The listing tells it on standard output in its own words, for the scripts
// that read them there; the reason goes to standard error for every output.
void cannot_open(run_state& run, const char* file, int error) {
    if (run.o.format == output_format::listing && !run.o.summary) {
        const shown_on name(out_shown, file);
        say_made(stdout, std::strlen(name.c_str()), [&](char* at) { return put_does_not_exist(at, name.c_str()); });
    }
    tell(problem::cannot_open, shown_on(err_shown, file), std::strerror(error));
    failed(run, status_cannot_open);
    // The workbook's Files sheet has a row for it.
    if (run.book && run.o.each) {
        file_row row;
        row.name = file;
        row.name_length = std::strlen(file);
        char words[message_room];
        *put_file_error(words, file_error::cannot_open, std::strerror(error)) = '\0';
        row.error = words;
        run.book->add_file(row);
    }
    // The per-file table has a row for it too, where its output is open.
    if (run.o.summary && run.o.format != output_format::listing && !run.stopped &&
        (!run.to_file || run.output_opened)) {
        file_row row;
        row.name = file;
        row.name_length = std::strlen(file);
        char words[message_room];
        *put_file_error(words, file_error::cannot_open, std::strerror(error)) = '\0';
        row.error = words;
        put_table_row(run, row);
    }
}

// The first step: the input opened, and known to be no folder.
bool open_input(run_state& run, input& in) {
    if (in.from_stdin) {
        set_binary(stdin);
        in.file = stdin;
        return true;
    }
    errno = 0;
    in.file = open_file(in.name, in.wide);
    if (in.file == nullptr) {
        cannot_open(run, in.name, errno != 0 ? errno : ENOENT);
        return false;
    }
    return true;
}

void close_input(run_state& run, input& in) {
    if (in.from_stdin || in.file == nullptr) return;
    if (std::fclose(in.file) != 0) {
        const int error = errno;
        tell(problem::cannot_close, shown_on(err_shown, in.name), std::strerror(error));
        failed(run, status_failed);
    }
    in.file = nullptr;
}

// The second step: the output opened for the first file, and never the
// input: -o FILE is opened only once an input is known to be another file,
// and standard output must not append to the input (quorl x.dir >> x.dir
// would grow it for as long as the disk allows).
bool open_the_output(run_state& run, input& in) {
    const options& o = run.o;
    if (!run.to_file) {
        if (same_file(stdout, in.file) == sameness::same) {
            tell(problem::stdout_is_input, shown_on(err_shown, in.name));
            failed(run, status_failed);
            return false;
        }
        return true;
    }
    if (run.output_opened) {
        const sameness same = output_is(run.file, in.file);
        if (same == sameness::different) return true;
        const int error = errno != 0 ? errno : EIO;
        if (same == sameness::same) {
            tell(problem::output_is_input, shown_on(err_shown, o.output));
        } else {
            tell(problem::output_unknown, shown_on(err_shown, o.output), std::strerror(error));
        }
        failed(run, status_failed);
        return false;
    }
    errno = 0;
    const output_opened opened = open_output(o.output, wide_output(o), in.file,
                                             o.format == output_format::listing, run.file);
    if (opened != output_opened::ok) {
        const int error = errno != 0 ? errno : EIO;
        if (opened == output_opened::is_input) {
            // FILE will not be written; the other files are still tried,
            // so that every failure is told.
            tell(problem::output_is_input, shown_on(err_shown, o.output));
            failed(run, status_failed);
            return false;
        }
        if (opened == output_opened::unknown) {
            tell(problem::output_unknown, shown_on(err_shown, o.output), std::strerror(error));
        } else {
            cannot_write(run, error);
        }
        failed(run, status_failed);
        run.stopped = true;
        return false;
    }
    run.output_opened = true;
    run.out = run.file.file;
    if (o.format == output_format::xlsx && is_terminal(run.out)) {
        tell(problem::workbook_to_terminal);
        failed(run, status_failed);
        run.stopped = true;
        return false;
    }
    run.shown = output_display(o, run.out);
    run.console = is_console(run.out);
    run.spec.shown = run.shown;
    run.spec.console = run.console;
    if (run.shown != display::stored) run.spec.style.bom = false;
    return true;
}

// --each: the export's file and page fields of this file, before each line.
// False when the name is too long for them.
bool make_prefix(run_state& run, const char* name, const charset::codepage& page, guess_state guess) {
    static char prefix[prefix_room];
    const std::size_t n = std::strlen(name);
    const bool json = run.o.format == output_format::json;
    if ((json ? json_file_room(n) : csv_file_room(n)) > prefix_room) return false;
    bool well_formed = true;
    const char* end = json ? put_json_file_fields(prefix, name, n, page.name, guess_word(guess),
                                                  run.spec.shown == display::ascii, well_formed)
                           : put_csv_file_fields(prefix, name, n, page.name, guess_word(guess), run.spec.style,
                                                 run.spec.shown, well_formed);
    run.spec.prefix = prefix;
    run.spec.prefix_length = static_cast<std::size_t>(end - prefix);
    if (!well_formed) tell(problem::not_utf8_name, shown_on(err_shown, name));
    return true;
}

// The outcome told: what went wrong in the stream, a partial record at the
// end, text the guess did not see; the status of the file.
void tell_outcome(run_state& run, const input& in, const stream_result& result, const record_reader& reader,
                  const charset::codepage& page) {
    const shown_on name(err_shown, in.name);
    if (result.outcome == stream_outcome::write_failed) {
        if (run.to_file) {
            cannot_write(run, result.error);
        } else {
            report_write_error(result.error);
            run.write_reported = true;
        }
        failed(run, status_failed);
        run.stopped = true;
    } else if (result.outcome == stream_outcome::read_failed) {
        tell(problem::cannot_read, name, std::strerror(result.error));
        failed(run, status_failed);
    } else if (result.partial_bytes != 0) {
        const std::size_t bytes = result.partial_bytes;
        say_made(stderr, std::strlen(name.c_str()), [&](char* at) { return put_partial_message(at, name.c_str(), bytes); });
    }
    if (reader.unseen_at != 0 && result.outcome == stream_outcome::done) {
        const std::uint64_t record = reader.unseen_at;
        say_made(stderr, std::strlen(name.c_str()),
                 [&](char* at) { return put_unseen_message(at, name.c_str(), record, page); });
    }
}

// Text of the run's own (the summary, the closing count) on the output.
bool put_out(run_state& run, const char* text) {
    if (write_text(run.out, run.console, text)) return true;
    const int error = errno != 0 ? errno : EIO;
    if (run.to_file) {
        cannot_write(run, error);
    } else {
        report_write_error(error);
        run.write_reported = true;
    }
    failed(run, status_failed);
    run.stopped = true;
    return false;
}

// --summary --json or --csv: a file's row of the per-file table, the CSV
// header before the first.
void put_table_row(run_state& run, const file_row& row) {
    const std::size_t room = file_table_room(row.name_length, std::strlen(row.error));
    char* line = static_cast<char*>(std::malloc(room + csv_header_room));
    if (line == nullptr) {
        failed(run, status_failed);
        return;
    }
    char* end = line;
    if (!run.summary_started) {
        run.summary_started = true;
        end = put_file_table_header(end, run.o.format, run.spec.style);
    }
    bool well_formed = true;
    *put_file_table_row(end, row, run.o.format, run.spec.style, run.shown, well_formed) = '\0';
    if (!well_formed) tell(problem::not_utf8_name, shown_on(err_shown, row.name));
    put_out(run, line);
    std::free(line);
}

// --summary: the file's line in the text table, the heading before the
// first; false when the output failed before it.
bool put_summary_line(run_state& run, const input& in, const file_summary& s, const charset::codepage& page,
                      guess_state state) {
    const shown_on name(run.shown, in.name);
    char* line = static_cast<char*>(std::malloc(std::strlen(name.c_str()) + summary_room));
    if (line == nullptr) {
        failed(run, status_failed);
        return false;
    }
    if (!run.summary_started) {
        run.summary_started = true;
        *put_summary_heading(line, run.o.guess_page) = '\0';
        if (!put_out(run, line)) {
            std::free(line);
            return false;
        }
    }
    *put_summary_row(line, s, page.name, state, name.c_str()) = '\0';
    put_out(run, line);
    std::free(line);
    return true;
}

// --summary: the file's line, its records read through.
void summarise(run_state& run, const input& in, record_reader& reader) {
    const options& o = run.o;
    const charset::codepage* page = o.page;
    guess_state state = guess_state::given;
    std::uint32_t letters = 0;
    if (o.guess_page) {
        const charset::page_guess guess = guess_input(reader);
        if (guess.page != nullptr) page = guess.page;
        state = guess_state_of(guess);
        letters = guess.letters;
    }
    file_summary s;
    summarise_records(reader, s);
    if (o.format != output_format::listing) {
        // --summary --json or --csv: the per-file table.
        file_row row;
        row.name = in.name;
        row.name_length = std::strlen(in.name);
        row.records = s.records;
        row.tail_bytes = reader.have % dir_entry_bytes;
        row.bytes = s.records * dir_entry_bytes + row.tail_bytes;
        row.first = s.first;
        row.last = s.last;
        row.page = page->name;
        row.guess = guess_word(state);
        row.letters = letters;
        char error[message_room];
        if (reader.error != 0) {
            *put_file_error(error, file_error::cannot_read, std::strerror(reader.error)) = '\0';
            row.error = error;
        }
        put_table_row(run, row);
    } else if (!put_summary_line(run, in, s, *page, state)) {
        return;
    }
    run.total.add(s);
    ++run.listed;
    stream_result result{stream_outcome::done, s.records, reader.have % dir_entry_bytes, reader.error};
    if (reader.error != 0) result.outcome = stream_outcome::read_failed;
    if (run.stopped) return;
    tell_outcome(run, in, result, reader, *page);
}

// The output failed: told once, and no more files are tried.
void output_failed(run_state& run, int error) {
    if (run.to_file) {
        cannot_write(run, error);
    } else {
        report_write_error(error);
        run.write_reported = true;
    }
    failed(run, status_failed);
    run.stopped = true;
}

// --xlsx: the workbook's bytes to the output.
bool write_workbook(void* context, const char* data, std::size_t n) {
    auto& run = *static_cast<run_state*>(context);
    errno = 0;
    if (write_text(run.out, false, data, n)) return true;
    run.book_error = errno != 0 ? errno : EIO;
    return false;
}

// --xlsx: a file's records into the workbook, with --each its row of the
// Files sheet; the outcome told.
void write_workbook_file(run_state& run, const input& in, record_reader& reader, const charset::codepage& page,
                         guess_state state, std::uint32_t letters) {
    const std::size_t n = std::strlen(in.name);
    if (!run.book->set_file(in.name, n, page.name, guess_word(state)))
        tell(problem::not_utf8_name, shown_on(err_shown, in.name));
    file_summary s;
    stream_result result;
    xlsx_records(reader, *run.book, page, s, result);
    if (result.outcome == stream_outcome::write_failed) {
        output_failed(run, run.book_error != 0 ? run.book_error : EIO);
        return;
    }
    tell_outcome(run, in, result, reader, page);
    ++run.listed;
    run.entries += result.records;
    if (!run.o.each) return;
    file_row row;
    row.name = in.name;
    row.name_length = n;
    row.records = s.records;
    row.tail_bytes = reader.have % dir_entry_bytes;
    row.bytes = s.records * dir_entry_bytes + row.tail_bytes;
    row.first = s.first;
    row.last = s.last;
    row.page = page.name;
    row.guess = guess_word(state);
    row.letters = letters;
    char error[message_room];
    if (reader.error != 0) {
        *put_file_error(error, file_error::cannot_read, std::strerror(reader.error)) = '\0';
        row.error = error;
    }
    run.book->add_file(row);
}

// One file: opened, its output opened, its records streamed, the outcome
// told.
void run_file(run_state& run, input in) {
    const options& o = run.o;
    if (!open_input(run, in)) return;
    // Records are read in large blocks straight into the loop's own buffer.
    std::setvbuf(in.file, nullptr, _IONBF, 0);
    record_reader reader(in.file);
    // Opening a directory succeeds on some systems: to the user that is a
    // file that cannot be opened, as elsewhere.
    if (reader.directory) {
        std::fclose(in.file);
        cannot_open(run, in.name, EISDIR);
        return;
    }
    if (!open_the_output(run, in)) {
        close_input(run, in);
        return;
    }
    if (o.guess_only) {
        stream_result result{stream_outcome::done, 0, 0, 0};
        errno = 0;
        if (!show_guess(o, in.name, reader, run.out, run.shown, run.console)) {
            result.outcome = stream_outcome::write_failed;
            result.error = errno != 0 ? errno : EIO;
        } else if (reader.error != 0) {
            result.outcome = stream_outcome::read_failed;
            result.error = reader.error;
        }
        reader.unseen_at = 0;  // --guess lists nothing: no record went unseen
        tell_outcome(run, in, result, reader, *o.page);
        close_input(run, in);
        return;
    }
    if (o.summary) {
        summarise(run, in, reader);
        close_input(run, in);
        return;
    }

    output_spec& spec = run.spec;
    if (!run.book) stream_opening(reader, run.out, spec, shown_on(run.shown, in.name).c_str());
    spec.header = false;  // the CSV's header comes once
    const charset::codepage* page = o.page;
    guess_state state = guess_state::given;
    std::uint32_t letters = 0;
    if (o.guess_page) {
        const charset::page_guess guess = guess_input(reader);
        if (guess.page != nullptr) page = guess.page;
        state = guess_state_of(guess);
        letters = guess.letters;
        options each_file = o;
        each_file.file = in.name;
        tell_guess(each_file, guess, in.from_stdin);
    }
    if (run.book) {
        write_workbook_file(run, in, reader, *page, state, letters);
        close_input(run, in);
        return;
    }
    if (o.each && spec.format != output_format::listing && !make_prefix(run, in.name, *page, state)) {
        close_input(run, in);
        cannot_open(run, in.name, ENAMETOOLONG);
        return;
    }
    const stream_result result = stream_records(reader, spec, *page);
    tell_outcome(run, in, result, reader, *page);
    if (result.outcome != stream_outcome::write_failed) {
        ++run.listed;
        run.entries += result.records;
    }
    close_input(run, in);
}

// --each: what each argument stands for, listed as it is found.
bool visit_found(void* context, found what, const char* name, const void* wide, int error) {
    auto& run = *static_cast<run_state*>(context);
    if (what == found::cannot_open) {
        // A folder that cannot be read.
        tell(problem::cannot_open, shown_on(err_shown, name), std::strerror(error));
        failed(run, status_cannot_open);
    } else if (what == found::no_match) {
        ++run.files;
        cannot_open(run, name, error);
    } else if (what == found::no_files) {
        tell(problem::no_files, shown_on(err_shown, name));
    } else {
        ++run.files;
        run_file(run, input{name, wide, std::strcmp(name, "-") == 0});
    }
    return !run.stopped;
}

// The last step: the closing lines of several files, FILE put in place when
// every file was read and written, and the status.
int finish_run(run_state& run) {
    const options& o = run.o;
    if (!run.stopped && run.to_file == run.output_opened) {
        char line[files_count_line_room + summary_room];
        if (o.summary && run.summary_started && o.format == output_format::listing) {
            *put_summary_total(line, run.total, o.guess_page, run.listed) = '\0';
            put_out(run, line);
        } else if (o.each && !o.guess_only && o.format == output_format::listing && run.files > 1) {
            *put_files_count_line(line, run.entries, run.listed) = '\0';
            put_out(run, line);
        }
    }
    // The workbook's last parts, once every file is in it.
    if (run.book && !run.stopped && run.to_file == run.output_opened && !run.book->close())
        output_failed(run, run.book_error != 0 ? run.book_error : EIO);
    if (run.output_opened) {
        // FILE gets the output only when all of it was read and written.
        if (run.status != status_ok) {
            discard_output(run.file);
        } else if (!finish_output(run.file)) {
            run.status = cannot_write(run, errno);
        }
    }
    return finish(run.status, run.write_reported);
}

int run(const options& o, int argc, char** argv) {
    run_state run(o);
    run.to_file = o.output != nullptr && std::strcmp(o.output, "-") != 0;
    if (o.format == output_format::xlsx) {
        // A workbook shown on a terminal is noise, and could drive it.
        if (!run.to_file && is_terminal(stdout)) {
            tell(problem::workbook_to_terminal);
            return finish(status_failed);
        }
        run.book.emplace(byte_sink{&run, write_workbook}, o.each, o.style.raw);
    }
    if (o.format != output_format::listing && !run.to_file) set_binary(stdout);
    run.out = stdout;
    run.shown = out_shown;
    run.console = out_console;
    output_spec& spec = run.spec;
    spec.format = o.format;
    spec.shown = run.shown;
    spec.console = run.console;
    spec.page = o.page;
    spec.style = o.style;
    spec.style.files = o.each;
    // The byte order mark is for files that a spreadsheet opens; on a
    // terminal it would show as a stray character.
    if (run.shown != display::stored) spec.style.bom = false;
    if (!o.each) {
        run.files = 1;
        run_file(run, input{o.file, wide_arg(o.file_arg), std::strcmp(o.file, "-") == 0});
        return finish_run(run);
    }
    for (int i = o.file_arg; i < argc && !run.stopped; ++i) visit_argument(argv[i], wide_arg(i), visit_found, &run);
    return finish_run(run);
}

int quorl_command(options& o, int argc, char** argv) {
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
    case command::not_with:
        tell(problem::not_with, o.refused, o.value);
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
    return run(o, argc, argv);
}

int quorl_main(int argc, char** argv) {
    err_shown = display_of(stderr);
    out_console = is_console(stdout);
    err_console = is_console(stderr);
    options o = parse_options(argc, argv);
    out_shown = output_display(o, stdout);
    // Files dropped on quorl.exe, or a file opened with it, arrive in a
    // console window of quorl's own, which closes when quorl ends: every
    // file is listed, and the window waits to be read.
    const bool own_window = in_own_window();
    if (own_window && o.what == command::run) {
        o.each = true;
        o.ignored_arg = argc;
    }
    const int status = quorl_command(o, argc, argv);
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
