// quorl: lists a directory file of 114-byte records, or writes its records
// as JSON Lines or CSV.
//
// Exit status: 0 listed; -1 (255) no file name, an unknown option, or
// reading, writing or closing failed; -2 (254) the file cannot be opened.
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "options.hpp"
#include "stream.hpp"
#include "terminal.hpp"

namespace {

constexpr int status_ok = 0;
constexpr int status_failed = -1;
constexpr int status_cannot_open = -2;

void report_write_error(int error) {
    // A reader that stopped early (quorl big.dir | head) is no error worth a
    // word; where SIGPIPE is not ignored it has ended the process already.
    if (error != EPIPE) std::fprintf(stderr, "quorl: cannot write output: %s\n", std::strerror(error));
}

// Output still buffered must reach its destination before the status is told.
int finish(int status, bool write_reported = false) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (!write_reported) report_write_error(errno != 0 ? errno : EIO);
        return status_failed;
    }
    return status;
}

// The listing tells it on standard output in its own words; the exports keep
// standard output for records only.
int cannot_open(const options& o, int error) {
    if (o.format == output_format::listing) {
        std::printf("File <%s> does not exist.\n", shown_on(stdout, o.file).c_str());
    } else {
        std::fprintf(stderr, "quorl: cannot open '%s': %s\n", shown_on(stderr, o.file).c_str(),
                     std::strerror(error));
    }
    return finish(status_cannot_open);
}

#ifdef _WIN32
// Records arrive as stored, and the exports leave as written: no CR LF or
// end-of-file byte handling on either side.
void set_binary(std::FILE* f) { _setmode(_fileno(f), _O_BINARY); }
#else
void set_binary(std::FILE*) {}
#endif

int run(const options& o) {
    if (o.format != output_format::listing) set_binary(stdout);
    const bool from_stdin = std::strcmp(o.file, "-") == 0;
    std::FILE* in = stdin;
    if (from_stdin) {
        set_binary(stdin);
    } else {
        errno = 0;
        in = std::fopen(o.file, "rb");
        if (in == nullptr) return cannot_open(o, errno != 0 ? errno : ENOENT);
    }
    // Records are read in large blocks straight into the loop's own buffer.
    std::setvbuf(in, nullptr, _IONBF, 0);

    // On a terminal, mask the text of the listing and of CSV; JSON escapes
    // every control byte of its own accord.
    const bool mask = is_terminal(stdout) && o.format != output_format::json;
    const stream_result result = stream_records(in, stdout, o.format, shown_on(stdout, o.file).c_str(), mask);
    if (result.outcome == stream_outcome::not_a_file) {
        std::fclose(in);
        return cannot_open(o, EISDIR);
    }

    const shown_on name(stderr, o.file);
    int status = status_ok;
    if (result.outcome == stream_outcome::write_failed) {
        report_write_error(result.error);
        status = status_failed;
    } else if (result.outcome == stream_outcome::read_failed) {
        std::fprintf(stderr, "quorl: cannot read '%s': %s\n", name.c_str(), std::strerror(result.error));
        status = status_failed;
    } else if (result.partial_bytes == 1) {
        // A file cut short in a copy must not pass for a whole one.
        std::fprintf(stderr, "quorl: '%s' ends in 1 byte that is not a whole record; it was not listed\n",
                     name.c_str());
    } else if (result.partial_bytes != 0) {
        std::fprintf(stderr, "quorl: '%s' ends in %u bytes that are not a whole record; they were not listed\n",
                     name.c_str(), static_cast<unsigned>(result.partial_bytes));
    }
    if (!from_stdin && std::fclose(in) != 0) {
        std::fprintf(stderr, "quorl: cannot close '%s': %s\n", name.c_str(), std::strerror(errno));
        status = status_failed;
    }
    return finish(status, result.outcome == stream_outcome::write_failed);
}

}  // namespace

int main(int argc, char** argv) {
    const options o = parse_options(argc, argv);
    switch (o.what) {
    case command::help:
        std::fputs(help_text, stdout);
        return finish(status_ok);
    case command::version:
        std::fputs(version_text, stdout);
        return finish(status_ok);
    case command::bad_option:
        std::fprintf(stderr, "quorl: unknown option '%s'; see 'quorl --help'\n",
                     shown_on(stderr, o.file).c_str());
        return finish(status_failed);
    case command::usage:
        // The exports keep standard output for records only.
        std::fputs(usage_text, o.format == output_format::listing ? stdout : stderr);
        return finish(status_failed);
    case command::run:
        break;
    }
    return run(o);
}
