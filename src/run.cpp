#include "run.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include "archive.hpp"
#include "container.hpp"
#include "csv_row.hpp"
#include "file_table.hpp"
#include "frame.hpp"
#include "output_file.hpp"
#include "platform.hpp"
#include "reader.hpp"
#include "stream.hpp"
#include "summary.hpp"
#include "write_text.hpp"
#include "xlsx.hpp"

namespace {

// Where a run's output goes, and what became of it.
struct run_output {
    bool to_file = false;               // -o FILE, written whole by a file of its own
    const void* wide_output = nullptr;  // Windows: FILE in UTF-16
    output_file file;                   // -o FILE, once opened
    bool opened = false;                // -o FILE was opened
    std::FILE* out = stdout;            // standard output, or the stream -o names
    display shown = display::stored;
    bool console = false;
    output_spec spec;
    record_output rows;
    line_buffer prefix;             // --each's file fields of the file being read
    std::optional<xlsx_book> book;  // --xlsx
    int book_error = 0;             // errno of the workbook's failed write
    bool stopped = false;           // the output failed: no more files are tried
    bool refused = false;           // the output must not be written: nothing more is, at all
    bool write_reported = false;    // a failed write to standard output was told
};

// What a run counted of its files.
struct run_tallies {
    int status = status_ok;      // that of the first file not listed
    std::uint64_t files = 0;     // files found to list
    std::uint64_t listed = 0;    // listings written
    std::uint64_t entries = 0;   // rows in them
    std::uint64_t lacking = 0;   // files met that could not be read whole
};

// --summary's table: its totals, and whether its heading is written.
struct run_table {
    file_summary total;
    bool started = false;
};

// One run, across every file of --each.
struct run_state {
    run_state(const options& given, voice& said) : o(given), v(said) {}

    const options& o;
    voice& v;
    run_output output;
    run_tallies tally;
    run_table table;
};

// One file of the run, as given or found.
struct input {
    const char* name;
    const void* wide;  // Windows: the name in UTF-16
    bool from_stdin;
    bool in_folder;    // found in a folder or by a pattern, not named
    std::FILE* file = nullptr;  // for an archive's entry, the archive on disk
    byte_source source{};       // an archive's entry: its bytes
};

bool put_on(void* to, const char* text, std::size_t n) {
    const auto& run = *static_cast<const run_state*>(to);
    return write_text(run.output.out, run.output.console, text, n);
}

// How the output to `f` shows text and names: --utf8 makes the listing a
// UTF-8 terminal's wherever it goes.
display output_display(const options& o, std::FILE* f) {
    return o.utf8 && o.format == output_format::listing ? display::utf8 : display_of(f);
}

void failed(run_state& run, int status) {
    if (run.tally.status == status_ok) run.tally.status = status;
}

void cannot_write(run_state& run, int error) {
    run.v.tell(problem::cannot_write, run.o.output, write_reason(error));
    failed(run, status_failed);
}

// The output failed: told once, and no more files are tried.
void output_failed(run_state& run, int error) {
    if (run.output.to_file) {
        cannot_write(run, error);
    } else if (run.output.out == stdout) {
        run.v.tell_write_error(error);
        run.output.write_reported = true;
    } else {
        run.v.tell(problem::cannot_write_output, "", std::strerror(error));
    }
    failed(run, status_failed);
    run.output.stopped = true;
}

// The run will not write its output (it is an input, or a terminal for a
// workbook): told, and not a byte more is written, the workbook's last
// parts and -o FILE included.
void refuse(run_state& run, problem p, const char* subject = "") {
    run.v.tell(p, subject);
    failed(run, status_failed);
    run.output.stopped = true;
    run.output.refused = true;
}

bool open_file_output(run_state& run, std::FILE* input);
template <typename Write>
bool write_frame(run_state& run, Write write);
void put_table_row(run_state& run, const file_row& row);

// A file met that could not be read (not opened, not a regular file, a
// folder that cannot be listed): its row in the per-file table
// (--summary --json or --csv) and the workbook's Files sheet, with why.
void put_unread_row(run_state& run, const char* file, file_error what, const char* reason) {
    ++run.tally.lacking;
    const bool table = run.o.summary && run.o.format != output_format::listing;
    if (run.output.stopped || !(table || (run.output.book && run.o.each))) return;
    file_row row;
    row.name = file;
    row.name_length = std::strlen(file);
    char words[message_room];
    *put_file_error(words, what, reason) = '\0';
    row.error = words;
    if (run.output.book) {
        run.output.book->add_file(row);
        return;
    }
    // -o FILE is opened for it, as for a file that could be read: FILE
    // holds what standard output would.
    if (run.output.to_file && !run.output.opened && !open_file_output(run, nullptr)) return;
    put_table_row(run, row);
}
bool overwrite_workbook(void* context, std::uint64_t offset, const char* data, std::size_t n);

// The listing tells it on standard output in its own words, for the scripts
// that read them there; the reason goes to standard error for every output.
void cannot_open(run_state& run, const char* file, int error) {
    if (run.o.format == output_format::listing && !run.o.summary) {
        if (run.output.to_file && run.o.each) {
            // Part of the listing, which -o FILE holds as standard output
            // would.
            if (!run.output.stopped && (run.output.opened || open_file_output(run, nullptr))) {
                const shown_on name(run.output.shown, file);
                write_frame(run, [&](sink& to) {
                    line_buffer line;
                    char* at = line.at_least(std::strlen(name.c_str()) + message_room);
                    if (at == nullptr) return false;
                    return to.put(at, static_cast<std::size_t>(put_does_not_exist(at, name.c_str()) - at));
                });
            }
        } else {
            const shown_on name(run.v.out_shown, file);
            run.v.say_made(stdout, std::strlen(name.c_str()),
                           [&](char* at) { return put_does_not_exist(at, name.c_str()); });
        }
    }
    run.v.tell(problem::cannot_open, file, std::strerror(error));
    failed(run, status_cannot_open);
    put_unread_row(run, file, file_error::cannot_open, std::strerror(error));
}

// The first step: the input opened. A file found in a folder is read only
// when it is a regular file: a FIFO would wait for ever, a device never end.
bool open_input(run_state& run, input& in) {
    if (in.from_stdin) {
        set_binary(stdin);
        in.file = stdin;
        return true;
    }
    errno = 0;
    bool not_regular = false;
    in.file = open_input_file(in.name, in.wide, in.in_folder, not_regular);
    if (not_regular) {
        run.v.tell(problem::not_regular, in.name);
        failed(run, status_failed);
        put_unread_row(run, in.name, file_error::not_regular, "");
        return false;
    }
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
        run.v.tell(problem::cannot_close, in.name, std::strerror(error));
        failed(run, status_failed);
    }
    in.file = nullptr;
}

// The output's stream chosen: what it shows text as.
void use_output(run_state& run, std::FILE* f) {
    run.output.out = f;
    run.output.shown = f == stdout ? run.v.out_shown : output_display(run.o, f);
    run.output.console = f == stdout ? run.v.out_console : f == stderr ? run.v.err_console : is_console(f);
    run.output.spec.shown = run.output.shown;
    run.output.spec.console = run.output.console;
    // The byte order mark is for files that a spreadsheet opens; on a
    // terminal it would show as a stray character.
    if (run.output.shown != display::stored) run.output.spec.style.bom = false;
}

// -o FILE opened, `input` being what it must not be (nullptr: none). False
// when it was not, told.
bool open_file_output(run_state& run, std::FILE* input) {
    const options& o = run.o;
    errno = 0;
    const output_opened opened =
        open_output(o.output, run.output.wide_output, input, o.format == output_format::listing, run.output.file);
    if (opened != output_opened::ok) {
        const int error = errno != 0 ? errno : EIO;
        if (opened == output_opened::is_input) {
            // FILE will not be written; the other files are still tried,
            // so that every failure is told.
            run.v.tell(problem::output_is_input, o.output);
            failed(run, status_failed);
            run.output.refused = true;
            return false;
        }
        if (opened == output_opened::unknown) {
            run.v.tell(problem::output_unknown, o.output, std::strerror(error));
            failed(run, status_failed);
        } else {
            cannot_write(run, error);
        }
        run.output.stopped = true;
        return false;
    }
    run.output.opened = true;
    use_output(run, run.output.file.file);
    if (run.output.book && run.output.file.replacing) run.output.book->can_overwrite(overwrite_workbook);
    if (o.format == output_format::xlsx && is_terminal(run.output.out)) {
        refuse(run, problem::workbook_to_terminal);
        return false;
    }
    return true;
}

// The second step: the output opened for the first file, and never the
// input: -o FILE is opened only once an input is known to be another file,
// and standard output must not append to the input (quorl x.dir >> x.dir
// would grow it for as long as the disk allows).
bool open_the_output(run_state& run, input& in) {
    if (!run.output.to_file) {
        if (same_file(run.output.out, in.file) == sameness::same) {
            refuse(run, run.output.out == stderr ? problem::stderr_is_input : problem::stdout_is_input, in.name);
            return false;
        }
        return true;
    }
    if (!run.output.opened) return open_file_output(run, in.file);
    const sameness same = output_is(run.output.file, in.file);
    if (same == sameness::different) return true;
    const int error = errno != 0 ? errno : EIO;
    if (same == sameness::same) {
        run.v.tell(problem::output_is_input, run.o.output);
    } else {
        run.v.tell(problem::output_unknown, run.o.output, std::strerror(error));
    }
    failed(run, status_failed);
    run.output.refused = true;
    return false;
}

// The outcome told: what went wrong in the stream, a partial record at the
// end, text the guess did not see; the status of the file.
void tell_outcome(run_state& run, const input& in, const stream_result& result, const record_reader& reader,
                  const charset::codepage& page) {
    const shown_on name(run.v.err_shown, in.name);
    if (result.outcome == stream_outcome::write_failed) {
        output_failed(run, result.error);
    } else if (result.outcome == stream_outcome::read_failed) {
        run.v.tell(problem::cannot_read, in.name, error_text(result.error));
        failed(run, status_failed);
        ++run.tally.lacking;
    } else if (result.partial_bytes != 0) {
        const std::size_t bytes = result.partial_bytes;
        run.v.say_made(stderr, std::strlen(name.c_str()),
                       [&](char* at) { return put_partial_message(at, name.c_str(), bytes); });
    }
    if (reader.unseen_at != 0 && result.outcome == stream_outcome::done) {
        const std::uint64_t record = reader.unseen_at;
        run.v.say_made(stderr, std::strlen(name.c_str()),
                       [&](char* at) { return put_unseen_message(at, name.c_str(), record, page); });
    }
}

// The run's own text (the summary, the closing lines) on the output; false
// when the output failed, told.
template <typename Write>
bool write_frame(run_state& run, Write write) {
    sink to{put_on, &run};
    errno = 0;
    if (write(to)) return true;
    output_failed(run, errno != 0 ? errno : EIO);
    return false;
}

// --codepage auto: which page, from how much text, and how sure, before any
// record is written. Text all in ASCII reads alike in every page: nothing
// to tell. When unsure, a file (not standard input, which is gone by then)
// can be shown with --guess.
void tell_guess(run_state& run, const input& in, const charset::page_guess& guess) {
    const shown_on name(run.v.err_shown, in.name);
    run.v.say_made(stderr, 2 * std::strlen(name.c_str()), [&](char* at) {
        return put_guess_message(at, name.c_str(), guess, in.from_stdin ? nullptr : name.c_str());
    });
}

// --guess: the readings of the text, shown as the listing shows text on a
// terminal, and as --utf8 does into a file or a pipe; with --json one
// object for scripts.
void show_guess(run_state& run, input& in, record_reader& reader) {
    charset::page_ranking ranking;
    const charset::page_guess guess = guess_input(reader, &ranking);
    const bool json = run.o.format == output_format::json;
    const shown_on name(json ? display::stored : run.output.shown, in.name);
    stream_result result{stream_outcome::done, 0, 0, 0};
    sink to{put_on, &run};
    errno = 0;
    if (!frame_readings(to, name.c_str(), guess, ranking, run.output.shown, json)) {
        result.outcome = stream_outcome::write_failed;
        result.error = errno != 0 ? errno : EIO;
    } else if (reader.error != 0) {
        result.outcome = stream_outcome::read_failed;
        result.error = reader.error;
    }
    reader.unseen_at = 0;  // --guess lists nothing: no record went unseen
    tell_outcome(run, in, result, reader, *run.o.page);
}

// The page a file is read in, and how it was found.
const charset::codepage& page_for(run_state& run, record_reader& reader, guess_state& state,
                                  charset::page_guess& guess) {
    state = guess_state::given;
    if (!run.o.guess_page) return *run.o.page;
    guess = guess_input(reader);
    state = state_of(guess, true);
    return guess.page != nullptr ? *guess.page : *run.o.page;
}

// A file's row of the per-file table (--summary --json or --csv, the
// workbook's Files sheet), from what was read of it.
file_row table_row(const input& in, const record_reader& reader, const file_summary& s,
                   const charset::codepage& page, guess_state state, const charset::page_guess& guess,
                   char (&error)[message_room]) {
    file_row row;
    row.name = in.name;
    row.name_length = std::strlen(in.name);
    row.records = s.records;
    row.tail_bytes = reader.have % dir_entry_bytes;
    row.bytes = s.records * dir_entry_bytes + row.tail_bytes;
    row.first = s.first;
    row.last = s.last;
    row.page = page.name;
    row.guess = guess_word(state);
    row.letters = state == guess_state::given ? 0 : guess.letters;
    if (reader.error != 0) {
        *put_file_error(error, file_error::cannot_read, error_text(reader.error)) = '\0';
        row.error = error;
    }
    return row;
}

// --summary --json or --csv: a file's row of the per-file table, the CSV
// header before the first.
void put_table_row(run_state& run, const file_row& row) {
    const bool header = !run.table.started;
    run.table.started = true;
    bool well_formed = true;
    write_frame(run, [&](sink& to) {
        line_buffer line;
        char* at = line.at_least(file_table_room(row.name_length, std::strlen(row.error)) + csv_header_room);
        if (at == nullptr) return false;
        char* end = header ? put_file_table_header(at, run.o.format, run.output.spec.style) : at;
        end = put_file_table_row(end, row, run.o.format, run.output.spec.style, run.output.shown, well_formed);
        return to.put(at, static_cast<std::size_t>(end - at));
    });
    if (!well_formed) run.v.tell(problem::not_utf8_name, row.name);
}

// --summary: the file's line, its records read through.
void summarise(run_state& run, input& in, record_reader& reader) {
    const options& o = run.o;
    guess_state state;
    charset::page_guess guess{};
    const charset::codepage& page = page_for(run, reader, state, guess);
    file_summary s;
    summarise_records(reader, s);
    if (o.format != output_format::listing) {
        char error[message_room];
        const file_row row = table_row(in, reader, s, page, state, guess, error);
        if (!run.output.book) {
            put_table_row(run, row);
        } else if (!run.output.book->add_file(row)) {
            output_failed(run, ENOMEM);
        }
        if (run.output.stopped) return;
        ++run.tally.listed;
        stream_result result{stream_outcome::done, s.records, reader.have % dir_entry_bytes, reader.error};
        if (reader.error != 0) result.outcome = stream_outcome::read_failed;
        tell_outcome(run, in, result, reader, page);
        return;
    }
    const shown_on name(run.output.shown, in.name);
    const bool heading = !run.table.started;
    run.table.started = true;
    if (!write_frame(run, [&](sink& to) {
            return (!heading || frame_summary_heading(to, o.guess_page)) &&
                   frame_summary_row(to, s, page, state, name.c_str());
        }))
        return;
    run.table.total.add(s);
    ++run.tally.listed;
    stream_result result{stream_outcome::done, s.records, reader.have % dir_entry_bytes, reader.error};
    if (reader.error != 0) result.outcome = stream_outcome::read_failed;
    tell_outcome(run, in, result, reader, page);
}

// --xlsx: the workbook's bytes to the output.
bool write_workbook(void* context, const char* data, std::size_t n) {
    auto& run = *static_cast<run_state*>(context);
    errno = 0;
    if (write_text(run.output.out, false, data, n)) return true;
    run.output.book_error = errno != 0 ? errno : EIO;
    return false;
}

// --xlsx into -o FILE's temporary file: a part's sizes written back into
// its header.
bool overwrite_workbook(void* context, std::uint64_t offset, const char* data, std::size_t n) {
    auto& run = *static_cast<run_state*>(context);
    errno = 0;
    if (write_at(run.output.out, data, n, offset)) return true;
    run.output.book_error = errno != 0 ? errno : EIO;
    return false;
}

// --xlsx: a file's records into the workbook, with --each its row of the
// Files sheet; the outcome told.
void write_workbook_file(run_state& run, input& in, record_reader& reader) {
    guess_state state;
    charset::page_guess guess{};
    const charset::codepage& page = page_for(run, reader, state, guess);
    if (run.o.guess_page) tell_guess(run, in, guess);
    if (!run.output.book->set_file(in.name, std::strlen(in.name), page.name, guess_word(state)))
        run.v.tell(problem::not_utf8_name, in.name);
    file_summary s;
    stream_result result;
    xlsx_records(reader, *run.output.book, page, s, result);
    if (result.outcome == stream_outcome::write_failed) {
        output_failed(run, run.output.book_error != 0 ? run.output.book_error : EIO);
        return;
    }
    tell_outcome(run, in, result, reader, page);
    ++run.tally.listed;
    run.tally.entries += result.records;
    char error[message_room];
    if (run.o.each) run.output.book->add_file(table_row(in, reader, s, page, state, guess, error));
}

// The records of one file, each export line with --each's file fields.
void list_records(run_state& run, input& in, record_reader& reader) {
    const options& o = run.o;
    if (run.output.book) {
        write_workbook_file(run, in, reader);
        return;
    }
    output_spec& spec = run.output.spec;
    stream_opening(run.output.rows, reader, run.output.out, spec, shown_on(run.output.shown, in.name).c_str());
    spec.header = false;  // the CSV's header comes once
    guess_state state;
    charset::page_guess guess{};
    const charset::codepage& page = page_for(run, reader, state, guess);
    if (o.guess_page) tell_guess(run, in, guess);
    if (o.each && spec.format != output_format::listing) {
        bool well_formed = true;
        if (!frame_file_prefix(run.output.prefix, spec.prefix_length, spec.format, in.name, page, state, spec.style,
                               spec.shown, well_formed)) {
            output_failed(run, ENOMEM);
            return;
        }
        spec.prefix = run.output.prefix.text;
        if (!well_formed) run.v.tell(problem::not_utf8_name, in.name);
    }
    const stream_result result = stream_records(run.output.rows, reader, spec, page);
    tell_outcome(run, in, result, reader, page);
    if (result.outcome != stream_outcome::write_failed) {
        ++run.tally.listed;
        run.tally.entries += result.records;
    }
}

// A file's records, once it is open: its output opened, its records
// streamed, the outcome told.
void list_input(run_state& run, input& in, record_reader& reader) {
    if (!open_the_output(run, in)) return;
    if (run.o.guess_only) {
        show_guess(run, in, reader);
    } else if (run.o.summary) {
        summarise(run, in, reader);
    } else {
        list_records(run, in, reader);
    }
}

// An archive or image being walked: the run, and the file on disk its
// entries come from.
struct archive_walk {
    run_state& run;
    std::FILE* file;
};

bool member_found(void* context, const char* name, byte_source source) {
    auto& walk = *static_cast<archive_walk*>(context);
    run_state& run = walk.run;
    ++run.tally.files;
    input in{name, nullptr, false, true, walk.file, source};
    record_reader reader(source);
    list_input(run, in, reader);
    return !run.output.stopped;
}

bool archive_told(void* context, problem p, const char* name, const char* detail, bool failed_file) {
    run_state& run = static_cast<archive_walk*>(context)->run;
    run.v.tell(p, name, detail);
    failed(run, status_failed);
    if (failed_file) {
        ++run.tally.files;
        if (p == problem::cannot_read || p == problem::cannot_open) {
            put_unread_row(run, name, p == problem::cannot_read ? file_error::cannot_read : file_error::cannot_open,
                           detail);
        } else {
            put_unread_row(run, name, file_error::skipped, skip_reason(p));
        }
    } else {
        ++run.tally.lacking;
    }
    return !run.output.stopped;
}

// A ZIP's names read in the page guessed from them: told as the text's
// page is.
void names_told(void* context, const char* name, const charset::page_guess& guess) {
    run_state& run = static_cast<archive_walk*>(context)->run;
    const shown_on shown(run.v.err_shown, name);
    run.v.say_made(stderr, std::strlen(shown.c_str()), [&](char* at) { return put_names_guess_message(at, shown.c_str(), guess); });
}

// What the open file holds, by its content, when it can be read by
// seeking: an archive, an image, or neither.
container_kind kind_of_file(const input& in, const record_reader& reader, blob& whole) {
    if (in.from_stdin || reader.live || reader.directory || reader.error != 0) return container_kind::none;
    const int fd = fileno(in.file);
    const long long size = file_size(fd);
    if (size < 0) return container_kind::none;
    whole = whole_file(fd, static_cast<std::uint64_t>(size));
    // A name ending in .dir (quorl --each *.dir) is looked into at the cost
    // of three small reads.
    return container_of(whole, !is_dir_file_name(in.name, std::strlen(in.name)));
}

// An archive or image open as `in`: with --each its directory files
// listed, else the user told to give --each. Whether it held any; one
// named that held none is told, as a folder given is.
bool walk_archive(run_state& run, input& in, const blob& whole, container_kind kind, bool named) {
    if (!run.o.each) {
        run.v.tell(problem::needs_each, in.name);
        failed(run, status_failed);
        return false;
    }
    archive_walk walk{run, in.file};
    bool held = false;
    walk_container(whole, kind, in.name, run.o.names_page, 0,
                   container_events{&walk, member_found, archive_told, names_told}, held);
    if (!held && named && !run.output.stopped) run.v.tell(problem::no_files, in.name);
    return held;
}

// One file: opened, its output opened, its records streamed, the outcome
// told; an archive or image walked. Whether it was or held a directory
// file.
bool run_file(run_state& run, input in, bool look_inside) {
    if (!open_input(run, in)) return true;
    // Records are read in large blocks straight into the loop's own buffer.
    std::setvbuf(in.file, nullptr, _IONBF, 0);
    record_reader reader(in.file);
    // Opening a directory succeeds on some systems: to the user that is a
    // file that cannot be opened, as elsewhere.
    if (reader.directory) {
        std::fclose(in.file);
        cannot_open(run, in.name, EISDIR);
        return true;
    }
    blob whole;
    const container_kind kind = look_inside ? kind_of_file(in, reader, whole) : container_kind::none;
    bool held = true;
    if (kind != container_kind::none) {
        --run.tally.files;  // its entries are the files
        held = walk_archive(run, in, whole, kind, !in.in_folder);
    } else {
        list_input(run, in, reader);
    }
    close_input(run, in);
    return held;
}

// --each: a file found in a folder that is no directory file by its name:
// an archive or an image is walked, anything else passed over in silence.
walk_on visit_candidate(run_state& run, const char* name, const void* wide) {
    bool not_regular = false;
    input in{name, wide, false, true};
    in.file = open_input_file(name, wide, true, not_regular);
    if (in.file == nullptr) return walk_on::next;
    bool held = false;
    // The output itself (quorl --each --xlsx folder > folder/book.xlsx) is
    // never an input.
    if (same_file(run.output.out, in.file) != sameness::same &&
        !(run.output.opened && output_is(run.output.file, in.file) != sameness::different)) {
        std::setvbuf(in.file, nullptr, _IONBF, 0);
        const long long size = file_size(fileno(in.file));
        if (size >= 0) {
            const blob whole = whole_file(fileno(in.file), static_cast<std::uint64_t>(size));
            const container_kind kind = container_of(whole);
            if (kind != container_kind::none) held = walk_archive(run, in, whole, kind, false);
        }
    }
    close_input(run, in);
    return run.output.stopped ? walk_on::stop : held ? walk_on::held : walk_on::next;
}

// --each: what each argument stands for, listed as it is found.
walk_on visit_found(void* context, found what, const char* name, const void* wide, int error) {
    auto& run = *static_cast<run_state*>(context);
    if (what == found::cannot_open) {
        // A folder that cannot be read.
        run.v.tell(problem::cannot_open, name, std::strerror(error));
        failed(run, status_cannot_open);
        put_unread_row(run, name, file_error::cannot_open, std::strerror(error));
    } else if (what == found::no_match) {
        ++run.tally.files;
        cannot_open(run, name, error);
    } else if (what == found::no_files) {
        run.v.tell(problem::no_files, name);
    } else if (what == found::candidate) {
        return visit_candidate(run, name, wide);
    } else {
        ++run.tally.files;
        // A file named, or matched by a pattern, is looked into; a
        // directory file found in a folder is taken for one by its name.
        const bool look_inside = what == found::file || !is_dir_file_name(name, std::strlen(name));
        run_file(run, input{name, wide, std::strcmp(name, "-") == 0, what == found::entry}, look_inside);
    }
    return run.output.stopped ? walk_on::stop : walk_on::next;
}

// Before a byte is written: standard output that is a file the walk will
// read (quorl --each arch >> arch/b.dir) would grow it as it is read, and
// what was written before it is met could not be taken back.
struct output_among_inputs {
    std::FILE* out;
    const char* name = nullptr;  // the first input that is `out`
    char* copy = nullptr;
};

walk_on find_output(void* context, found what, const char* name, const void* wide, int) {
    auto& look = *static_cast<output_among_inputs*>(context);
    if ((what != found::file && what != found::entry) || std::strcmp(name, "-") == 0) return walk_on::next;
    if (!names_open_file(name, wide, look.out)) return walk_on::next;
    const std::size_t n = std::strlen(name);
    look.copy = static_cast<char*>(std::malloc(n + 1));
    if (look.copy != nullptr) std::memcpy(look.copy, name, n + 1);
    look.name = look.copy != nullptr ? look.copy : "?";
    return walk_on::stop;
}

bool output_is_an_input(run_state& run, int argc, char** argv, wchar_t** wide_argv) {
    struct owned_look {
        output_among_inputs look;
        ~owned_look() { std::free(look.copy); }
    } found_it{output_among_inputs{run.output.out}};
    // A terminal, a pipe, a device: no file to grow (same_file tells files
    // on disk alone).
    if (same_file(run.output.out, run.output.out) != sameness::same) return false;
    for (int i = run.o.file_arg; i < argc && found_it.look.name == nullptr; ++i)
        visit_argument(argv[i], wide_argv != nullptr ? wide_argv[i] : nullptr, find_output, &found_it.look);
    if (found_it.look.name == nullptr) return false;
    refuse(run, run.output.out == stderr ? problem::stderr_is_input : problem::stdout_is_input, found_it.look.name);
    return true;
}

// The last step: the closing lines of several files, FILE put in place when
// every file was read and written, and the status.
int finish_run(run_state& run) {
    const options& o = run.o;
    const bool nothing_found = run.tally.files == 0 && run.tally.status == status_ok;
    // With --each and --summary, -o FILE holds what standard output would
    // have held, what could be read, even when no file could; and -o FILE
    // of a run that found nothing is that run's empty result, not the last
    // run's bytes left in place.
    const bool keeps_what_was_read = o.each || o.summary;
    if (!run.output.stopped && !run.output.refused && (nothing_found || keeps_what_was_read) && run.output.to_file &&
        !run.output.opened)
        open_file_output(run, nullptr);
    if (!run.output.stopped && run.output.to_file == run.output.opened && !o.guess_only && !run.output.book) {
        if (nothing_found) {
            write_frame(run, [&](sink& to) {
                return frame_nothing_found(to, o.format, run.output.spec.style, o.summary, o.guess_page);
            });
        } else if (o.summary && run.table.started && o.format == output_format::listing) {
            write_frame(run, [&](sink& to) {
                return frame_summary_total(to, run.table.total, o.guess_page, run.tally.listed);
            });
        } else if (o.each && o.format == output_format::listing && run.tally.files > 1) {
            write_frame(run, [&](sink& to) { return frame_files_count(to, run.tally.entries, run.tally.listed); });
        }
    }
    // The workbook's last parts, once every file is in it (a run that
    // found nothing gets the empty workbook).
    run_output& out = run.output;
    if (out.book && !out.stopped && !out.refused && out.to_file == out.opened && !out.book->close())
        output_failed(run, out.book_error != 0 ? out.book_error : EIO);
    if (run.output.opened) {
        // FILE gets the output only when all of it was written; a single
        // file's, only when all of it was read too.
        if (run.output.stopped || run.output.refused || (run.tally.status != status_ok && !keeps_what_was_read)) {
            discard_output(run.output.file);
        } else if (!finish_output(run.output.file)) {
            cannot_write(run, errno);
        } else if (run.tally.lacking != 0) {
            const shown_on name(run.v.err_shown, o.output);
            const std::uint64_t lacking = run.tally.lacking;
            run.v.say_made(stderr, std::strlen(name.c_str()),
                           [&](char* at) { return put_written_without(at, name.c_str(), lacking); });
        }
    } else if (run.output.out != stdout && std::fflush(run.output.out) != 0 && !run.output.stopped) {
        output_failed(run, errno != 0 ? errno : EIO);
    }
    return run.v.finish(run.tally.status, run.output.write_reported);
}

}  // namespace

int run(const options& o, int argc, char** argv, wchar_t** wide_argv, voice& v) {
    run_state run(o, v);
    output_spec& spec = run.output.spec;
    spec.format = o.format;
    spec.page = o.page;
    spec.style = o.style;
    spec.style.files = o.each;
    run.output.to_file = o.output != nullptr && std::strcmp(o.output, "-") != 0;
    if (run.output.to_file && wide_argv != nullptr) run.output.wide_output = wide_argv[o.output_arg] + o.output_offset;
    std::FILE* standard = stdout;
    if (run.output.to_file) {
        // -o /dev/stdout, /dev/fd/2 and their like are written through the
        // stream itself: appended where the shell appends, never replaced.
        if (std::FILE* named = standard_stream_named(o.output, run.output.wide_output)) {
            standard = named;
            run.output.to_file = false;
        }
    }
    if (o.format == output_format::xlsx) {
        // A workbook shown on a terminal is noise, and could drive it.
        if (!run.output.to_file && is_terminal(standard)) {
            v.tell(problem::workbook_to_terminal);
            return v.finish(status_failed);
        }
        run.output.book.emplace(sink{write_workbook, &run}, o.each, o.style.raw, o.summary);
    }
    if (!run.output.to_file) {
        if (o.format != output_format::listing) set_binary(standard);
        use_output(run, standard);
        if (o.each && output_is_an_input(run, argc, argv, wide_argv)) return finish_run(run);
    }
    if (!o.each) {
        run.tally.files = 1;
        run_file(run, input{o.file, wide_argv != nullptr ? wide_argv[o.file_arg] : nullptr,
                            std::strcmp(o.file, "-") == 0, false},
                 true);
        return finish_run(run);
    }
    for (int i = o.file_arg; i < argc && !run.output.stopped; ++i)
        visit_argument(argv[i], wide_argv != nullptr ? wide_argv[i] : nullptr, visit_found, &run);
    return finish_run(run);
}
