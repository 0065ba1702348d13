// The POSIX room: Linux, the BSDs, macOS, and the page's own C library.
#include "platform.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether descriptor `fd` is open for writing and is the file `st`.
bool writes_to(int fd, const struct stat& st) {
    struct stat fd_st;
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &fd_st) == 0 && same_inode(fd_st, st);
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
