// quorl: lists a directory file of 114-byte records.
//
// Exit status: 0 listed; -1 (255) no argument, or reading, writing or closing
// failed; -2 (254) the file cannot be opened.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "listing.hpp"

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

int cannot_open(const char* name) {
    std::printf("File <%s> does not exist.\n", name);
    return finish(status_cannot_open);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quorl <filename.dir>\n", stdout);
        return finish(status_failed);
    }
    const char* name = argv[1];

    std::FILE* in = std::fopen(name, "rb");
    if (in == nullptr) return cannot_open(name);
    // Records are read in large blocks straight into the listing's own buffer.
    std::setvbuf(in, nullptr, _IONBF, 0);

    const listing_result result = list_directory(in, stdout, name);
    if (result.outcome == listing_outcome::not_a_file) {
        std::fclose(in);
        return cannot_open(name);
    }

    int status = status_ok;
    if (result.outcome == listing_outcome::write_failed) {
        report_write_error(result.error);
        status = status_failed;
    } else if (result.outcome == listing_outcome::read_failed) {
        std::fprintf(stderr, "quorl: cannot read '%s': %s\n", name, std::strerror(result.error));
        status = status_failed;
    }
    if (std::fclose(in) != 0) {
        std::fprintf(stderr, "quorl: cannot close '%s': %s\n", name, std::strerror(errno));
        status = status_failed;
    }
    return finish(status, result.outcome == listing_outcome::write_failed);
}
