// The POSIX room: Linux, the BSDs, macOS, and the page's own C library.
#include "platform.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_file.hpp"
#include "terminal.hpp"
#include "write_text.hpp"

namespace {

// Whether the temporary file exists; read by the signal handler.
std::atomic<int> temp_made{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");


char temp_path[PATH_MAX + 16];
char final_path[PATH_MAX];

// The signals whose default action ends quorl, and that can be caught:
// while the temporary file exists each removes it first.
constexpr int watched[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
#ifdef SIGRTMIN
// The real-time signals end a process too; their numbers are known only at
// run time.
constexpr int most_realtime = 64;
struct sigaction before_realtime[most_realtime];
#endif
struct sigaction before[std::size(watched)];

extern "C" void remove_temp(int signal) {
    if (temp_made) unlink(temp_path);
    // Then end as the signal would have: it is delivered again on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watch(int signal, struct sigaction& was, const struct sigaction& on) {
    sigaction(signal, nullptr, &was);
    // A signal ignored when quorl started (nohup, a background job) stays
    // ignored.
    if (was.sa_handler != SIG_IGN) sigaction(signal, &on, nullptr);
}

void watch_signals() {
    struct sigaction on{};
    on.sa_handler = remove_temp;
    // One removal at a time: every watched signal waits while it runs.
    sigfillset(&on.sa_mask);
    for (std::size_t i = 0; i < std::size(watched); ++i) watch(watched[i], before[i], on);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX && s - SIGRTMIN < most_realtime; ++s)
        watch(s, before_realtime[s - SIGRTMIN], on);
#endif
}

void unwatch_signals() {
    for (std::size_t i = 0; i < std::size(watched); ++i) sigaction(watched[i], &before[i], nullptr);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX && s - SIGRTMIN < most_realtime; ++s)
        sigaction(s, &before_realtime[s - SIGRTMIN], nullptr);
#endif
}

// A FILE that does not exist yet: made where a symbolic link of that name
// points, as > FILE would make it, so that the link stays.
bool link_end(const char* name) {
    if (std::strlen(name) >= sizeof final_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(final_path, name);
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (lstat(final_path, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t n = readlink(final_path, target, sizeof target - 1);
        if (n < 0) return false;
        target[n] = '\0';
        // A relative target is relative to the link's folder.
        const char* slash = std::strrchr(final_path, '/');
        const std::size_t folder =
            target[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - final_path) + 1;
        if (folder + static_cast<std::size_t>(n) >= sizeof final_path) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(final_path + folder, target, static_cast<std::size_t>(n) + 1);
    }
    errno = ELOOP;
    return false;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}


}  // namespace



int last_system_error() { return errno; }

bool temp_to_disk(std::FILE* f) { return fsync(fileno(f)) == 0; }

bool temp_put_in_place() { return std::rename(temp_path, final_path) == 0; }

// Removes the temporary file if it is still there, and stops watching.
void temp_is_the_file() { temp_made = 0; }

void temp_remove() {
    if (temp_made) unlink(temp_path);
    temp_made = 0;
    unwatch_signals();
}


sameness same_file(std::FILE* a, std::FILE* b) {
    struct stat x, y;
    if (fstat(fileno(a), &x) != 0 || fstat(fileno(b), &y) != 0) return sameness::unknown;
    // A pipe, a terminal or a device is no file on disk.
    if (!S_ISREG(x.st_mode) || !S_ISREG(y.st_mode)) return sameness::different;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino ? sameness::same : sameness::different;
}

sameness output_is(const output_file& out, std::FILE* input) {
    if (!out.replacing) return same_file(out.file, input);
    struct stat in, st;
    if (stat(final_path, &st) != 0) return sameness::different;  // FILE is made when all is written
    if (fstat(fileno(input), &in) != 0) return sameness::unknown;
    return S_ISREG(in.st_mode) && st.st_dev == in.st_dev && st.st_ino == in.st_ino ? sameness::same
                                                                                    : sameness::different;
}

output_opened open_output(const char* name, const void*, std::FILE* input, bool, output_file& out) {
    struct stat in, st;
    const bool exists = stat(name, &st) == 0;  // through symbolic links
    if (!exists && errno != ENOENT) return output_opened::failed;
    if (exists && S_ISREG(st.st_mode) && input != nullptr) {
        // Not knowing what the input is, quorl does not take the chance.
        if (fstat(fileno(input), &in) != 0) return output_opened::unknown;
        if (S_ISREG(in.st_mode) && st.st_dev == in.st_dev && st.st_ino == in.st_ino) return output_opened::is_input;
    }
    // A file quorl may not write stays as it is, as it would with > FILE,
    // though its folder would let a new file take its place.
    if (exists && access(name, W_OK) != 0) return output_opened::failed;
    if (exists && !S_ISREG(st.st_mode)) {  // a device, a FIFO, a terminal: written in place
        out.file = std::fopen(name, "wb");
        out.replacing = false;
        return out.file != nullptr ? output_opened::ok : output_opened::failed;
    }
    // The file to replace: where a symbolic link points, so that the link
    // stays.
    if (exists ? realpath(name, final_path) == nullptr : !link_end(name)) return output_opened::failed;
    const char* slash = std::strrchr(final_path, '/');
    const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - final_path) + 1;
    constexpr char temp_name[] = ".quorl-XXXXXX";
    if (folder + sizeof temp_name > sizeof temp_path) {
        errno = ENAMETOOLONG;
        return output_opened::failed;
    }
    std::memcpy(temp_path, final_path, folder);
    std::memcpy(temp_path + folder, temp_name, sizeof temp_name);

    watch_signals();
    // No signal between making the file and recording it: it would be left.
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    const int fd = mkstemp(temp_path);
    if (fd >= 0) temp_made = 1;
    const int made_error = errno;
    sigprocmask(SIG_SETMASK, &was, nullptr);
    if (fd < 0) {
        unwatch_signals();
        errno = made_error;
        return output_opened::failed;
    }
    // A replaced file keeps its owner and group where the system allows
    // (root always; others may keep a group they belong to), and then its
    // permission bits, which a change of owner may have cleared; a new one
    // gets those of any new file.
    if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
        const int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        static_cast<void>(ignored);
    }
    if (fchmod(fd, exists ? st.st_mode & 07777 : new_file_mode()) != 0 ||
        (out.file = fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        close(fd);
        temp_remove();
        errno = error;
        return output_opened::failed;
    }
    out.replacing = true;
    return output_opened::ok;
}



void set_binary(std::FILE*) {}

std::FILE* open_input_file(const char* name, const void*, bool regular_only, bool& not_regular) {
    not_regular = false;
    if (!regular_only) return std::fopen(name, "rb");
    // Looked at before it is opened, so that a socket or a device is told
    // as what it is; then the open file itself, for a name that changed
    // in between.
    struct stat st;
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        not_regular = true;
        return nullptr;
    }
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        not_regular = true;
    } else {
        // A regular file never blocks; the flag goes so that reads behave
        // as on any file.
        const int flags = fcntl(fd, F_GETFL);
        if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            error = errno;
        } else if (std::FILE* f = fdopen(fd, "rb")) {
            return f;
        } else {
            error = errno;
        }
    }
    close(fd);
    errno = error;
    return nullptr;
}

namespace {

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether descriptor `fd` is the file `st`, open whichever way: -o naming
// standard output writes there, and fails where it fails.
bool writes_to(int fd, const struct stat& st) {
    struct stat fd_st;
    return fstat(fd, &fd_st) == 0 && same_inode(fd_st, st);
}

}  // namespace

std::FILE* standard_stream_named(const char* name, const void*) {
    struct stat st;
    if (stat(name, &st) != 0) return nullptr;
    if (writes_to(STDOUT_FILENO, st)) return stdout;
    if (writes_to(STDERR_FILENO, st)) return stderr;
    return nullptr;
}

bool names_open_file(const char* name, const void*, std::FILE* f) {
    struct stat a, b;
    return stat(name, &a) == 0 && fstat(fileno(f), &b) == 0 && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) &&
           same_inode(a, b);
}

argument_kind kind_of_argument(const char* name, const void*) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode) ? argument_kind::folder : argument_kind::file;
}

int list_folder(const char* path, const wide_char*, entry_adder add, void* context) {
    DIR* d = opendir(path);
    if (d == nullptr) return errno != 0 ? errno : EIO;
    const std::size_t path_length = std::strlen(path);
    char* full = nullptr;  // path/entry, for what the folder does not tell
    std::size_t full_room = 0;
    int error = 0;
    errno = 0;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        const std::size_t n_length = std::strlen(n);
        entry_kind what = entry_kind::file;
#ifdef _DIRENT_HAVE_D_TYPE
        if (e->d_type == DT_DIR) {
            what = entry_kind::folder;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
#endif
        {
            // A link to a folder is not followed; what cannot be looked at
            // is taken as a file, and opening it tells why.
            if (path_length + n_length + 2 > full_room) {
                full_room = 2 * (path_length + n_length + 2);
                char* bigger = static_cast<char*>(std::realloc(full, full_room));
                if (bigger == nullptr) {
                    error = ENOMEM;
                    break;
                }
                full = bigger;
            }
            std::memcpy(full, path, path_length);
            std::size_t at = path_length;
            if (at == 0 || full[at - 1] != '/') full[at++] = '/';
            std::memcpy(full + at, n, n_length + 1);
            struct stat st;
            if (lstat(full, &st) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    what = entry_kind::folder;
                } else if (S_ISLNK(st.st_mode) && stat(full, &st) == 0 && S_ISDIR(st.st_mode)) {
                    what = entry_kind::skipped;
                }
            }
        }
        char* copy = static_cast<char*>(std::malloc(n_length + 1));
        if (copy == nullptr) {
            error = ENOMEM;
            break;
        }
        std::memcpy(copy, n, n_length + 1);
        if (!add(context, copy, nullptr, what)) {
            error = ENOMEM;
            break;
        }
        errno = 0;
    }
    if (error == 0) error = errno;
    std::free(full);
    closedir(d);
    return error;
}

int list_pattern(const wide_char*, entry_adder, void*) { return ENOENT; }

#ifdef __EMSCRIPTEN__
// The browser page reads its files by slices: web_walk.cpp's read_at
// takes this one's place there.
__attribute__((weak))
#endif
long long read_at(int fd, unsigned char* to, std::size_t n, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = pread(fd, to, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

bool write_at(std::FILE* f, const char* from, std::size_t n, std::uint64_t offset) {
    if (std::fflush(f) != 0) return false;
    const int fd = fileno(f);
    while (n != 0) {
        const ssize_t put = pwrite(fd, from, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        from += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}

long long read_some(int fd, unsigned char* to, std::size_t n) { return ::read(fd, to, n); }

long long file_position(int fd) { return lseek(fd, 0, SEEK_CUR); }

long long file_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

std::FILE* scratch_file() { return std::tmpfile(); }


bool is_console(std::FILE*) { return false; }

bool write_console(std::FILE*, const char*, std::size_t) {
    errno = EIO;  // there are no consoles here to write to
    return false;
}

bool in_own_window() { return false; }

void wait_for_key(const char*) {}


bool is_terminal(std::FILE* f) { return isatty(fileno(f)) != 0; }

bool terminal_shows_utf8() {
    return locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}
