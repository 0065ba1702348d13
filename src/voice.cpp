/*
 * Writes messages to the standard streams and keeps the error of the first failed one on standard
 * output for finish to report.
 */
#include "voice.hpp"

#include <cerrno>

#include "write_text.hpp"

void voice::say(std::FILE* f, const char* text) {
    const bool console = f == stderr ? err_console : out_console;
    // EIO stands in for an errno of 0, since 0 in out_error means no failure.
    if (!write_text(f, console, text) && f == stdout && out_error == 0) out_error = errno != 0 ? errno : EIO;
}

void voice::tell(problem p, const char* subject, const char* detail) {
    const shown_on s(err_shown, subject), d(err_shown, detail);
    say_made(stderr, std::strlen(s.c_str()) + std::strlen(d.c_str()),
             [&](char* at) { return put_problem(at, p, s.c_str(), d.c_str()); });
}

void voice::tell_write_error(int error) {
    // Where SIGPIPE is not ignored it has ended the process already.
    if (error != EPIPE) tell(problem::cannot_write_output, "", std::strerror(error));
}

int voice::finish(int status, bool write_reported) {
    // Keeps a stale errno from being told when only the stream's error flag is set.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || out_error != 0) {
        if (!write_reported) tell_write_error(out_error != 0 ? out_error : errno != 0 ? errno : EIO);
        // write_reported silences the message, not the failed status.
        return status_failed;
    }
    return status;
}
