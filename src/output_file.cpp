#include "output_file.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#ifdef _WIN32
// FILE_ID_INFO: from Windows 8 on; older systems fall back to the file index.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0602
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Whether the temporary file exists; read by the signal handler, and on
// Windows by the console handler, which runs on a thread of its own.
std::atomic<int> temp_made{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

#ifdef _WIN32

wchar_t temp_path[32768];
wchar_t final_path[32768];

// Ctrl+C, Ctrl+Break, closing the console: the temporary file goes (it is
// open with FILE_SHARE_DELETE, so it is gone once quorl has ended), then
// Windows ends quorl as it would have.
BOOL WINAPI remove_temp(DWORD) {
    if (temp_made) DeleteFileW(temp_path);
    return FALSE;
}

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED: return EACCES;
    // Another program holds the file open.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    // A name Windows takes for no file: a < > : " | ? * in it, a device
    // path, a folder where a file is meant.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

sameness same_handle(HANDLE a, HANDLE b) {
    // A pipe, a console or a device is no file on disk.
    if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return sameness::different;
    FILE_ID_INFO ids[2];
    if (GetFileInformationByHandleEx(a, FileIdInfo, &ids[0], sizeof ids[0]) &&
        GetFileInformationByHandleEx(b, FileIdInfo, &ids[1], sizeof ids[1])) {
        // Wine gives a redirected standard handle the file's index but no
        // volume serial number.
        const ULONGLONG v0 = ids[0].VolumeSerialNumber, v1 = ids[1].VolumeSerialNumber;
        const bool same_volume = v0 == v1 || v0 == 0 || v1 == 0;
        return same_volume && std::memcmp(&ids[0].FileId, &ids[1].FileId, sizeof ids[0].FileId) == 0
                   ? sameness::same
                   : sameness::different;
    }
    BY_HANDLE_FILE_INFORMATION x, y;
    if (!GetFileInformationByHandle(a, &x) || !GetFileInformationByHandle(b, &y)) {
        errno = errno_of(GetLastError());
        return sameness::unknown;
    }
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
                   x.nFileIndexLow == y.nFileIndexLow
               ? sameness::same
               : sameness::different;
}

HANDLE handle_of(std::FILE* f) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))); }

#else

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

#endif

}  // namespace

#ifdef _WIN32

namespace {

// errno (0 when it did not say) of a step that failed.
int last_error() { return errno_of(GetLastError()); }

bool to_disk(std::FILE* f) { return FlushFileBuffers(handle_of(f)) != 0; }

bool put_in_place() {
    if (MoveFileExW(temp_path, final_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return true;
    // Refused: when another program holds FILE open, asking to delete it
    // conflicts with that program's sharing, and that is what to tell.
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        const HANDLE h = CreateFileW(final_path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            SetLastError(ERROR_ACCESS_DENIED);
        }
    }
    return false;
}

// Removes the temporary file if it is still there, and stops watching.
void remove_temp_file() {
    if (temp_made) DeleteFileW(temp_path);
    temp_made = 0;
    SetConsoleCtrlHandler(remove_temp, FALSE);
}

}  // namespace

sameness same_file(std::FILE* a, std::FILE* b) { return same_handle(handle_of(a), handle_of(b)); }

sameness output_is(const output_file& out, std::FILE* input) {
    if (!out.replacing) return same_file(out.file, input);
    const HANDLE existing = CreateFileW(final_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing == INVALID_HANDLE_VALUE) return sameness::different;  // FILE is made when all is written
    const sameness same = same_handle(existing, handle_of(input));
    const int error = errno;
    CloseHandle(existing);
    errno = error;
    return same;
}

output_opened open_output(const char*, const void* wide_name, std::FILE* input, bool text, output_file& out) {
    const auto* name = static_cast<const wchar_t*>(wide_name);
    bool resolved = false;  // final_path holds the file a link names
    const HANDLE existing = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const sameness input_or_not = input == nullptr ? sameness::different : same_handle(existing, handle_of(input));
        const int error = errno;
        const bool special = GetFileType(existing) != FILE_TYPE_DISK;
        BY_HANDLE_FILE_INFORMATION info;
        const bool folder = !special && GetFileInformationByHandle(existing, &info) &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The file to replace is the one a symbolic link points to, so that
        // the link stays, as on other systems.
        if (!special && !folder) {
            const DWORD n = GetFinalPathNameByHandleW(existing, final_path, static_cast<DWORD>(std::size(final_path)),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            resolved = n > 0 && n + 40 < std::size(final_path);
        }
        CloseHandle(existing);
        if (input_or_not == sameness::same) return output_opened::is_input;
        if (input_or_not == sameness::unknown) {
            errno = error;
            return output_opened::unknown;
        }
        if (folder) {
            errno = EISDIR;
            return output_opened::failed;
        }
        if (special) {  // NUL, CON, a pipe: written in place
            out.file = _wfopen(name, text ? L"w" : L"wb");
            out.replacing = false;
            return out.file != nullptr ? output_opened::ok : output_opened::failed;
        }
    } else if (const DWORD why = GetLastError(); why != ERROR_FILE_NOT_FOUND) {
        // A name that can name no file is refused now, before anything is
        // written, not at the rename once all is.
        const int error = errno_of(why);
        if (error == EINVAL || error == ENAMETOOLONG || (why == ERROR_PATH_NOT_FOUND)) {
            errno = error;
            return output_opened::failed;
        }
    }
    if (!resolved) {
        if (wcslen(name) + 40 >= std::size(final_path)) {
            errno = ENAMETOOLONG;
            return output_opened::failed;
        }
        wcscpy(final_path, name);
    }
    std::size_t folder = wcslen(final_path);
    while (folder > 0 && final_path[folder - 1] != L'\\' && final_path[folder - 1] != L'/' &&
           final_path[folder - 1] != L':')
        --folder;
    SetConsoleCtrlHandler(remove_temp, TRUE);
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 1000 && h == INVALID_HANDLE_VALUE; ++attempt) {
        wmemcpy(temp_path, final_path, folder);
        _snwprintf(temp_path + folder, 40, L".quorl-%lu-%u", GetCurrentProcessId(), attempt);
        h = CreateFileW(temp_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        SetConsoleCtrlHandler(remove_temp, FALSE);
        return output_opened::failed;
    }
    temp_made = 1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), text ? _O_TEXT : _O_BINARY);
    out.file = fd < 0 ? nullptr : _fdopen(fd, text ? "w" : "wb");
    out.replacing = true;
    if (out.file == nullptr) {
        const int error = errno;
        if (fd < 0) CloseHandle(h); else _close(fd);
        remove_temp_file();
        errno = error;
        return output_opened::failed;
    }
    return output_opened::ok;
}


#else

namespace {

int last_error() { return errno; }

bool to_disk(std::FILE* f) { return fsync(fileno(f)) == 0; }

bool put_in_place() { return std::rename(temp_path, final_path) == 0; }

// Removes the temporary file if it is still there, and stops watching.
void remove_temp_file() {
    if (temp_made) unlink(temp_path);
    temp_made = 0;
    unwatch_signals();
}

}  // namespace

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
        remove_temp_file();
        errno = error;
        return output_opened::failed;
    }
    out.replacing = true;
    return output_opened::ok;
}


#endif

bool finish_output(output_file& out) {
    errno = 0;
    if (!out.replacing) {
        const bool ok = std::fclose(out.file) == 0;
        out.file = nullptr;
        return ok;
    }
    // On disk before the rename: otherwise a crash soon after could leave
    // FILE empty.
    bool ok = std::fflush(out.file) == 0;
    int error = errno;
    if (ok && !to_disk(out.file)) {
        ok = false;
        error = last_error();
    }
    if (std::fclose(out.file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    out.file = nullptr;
    if (ok && !put_in_place()) {
        ok = false;
        error = last_error();
    }
    if (ok) temp_made = 0;  // it is FILE now
    remove_temp_file();
    errno = error != 0 ? error : EIO;
    return ok;
}

void discard_output(output_file& out) {
    if (out.file != nullptr) std::fclose(out.file);
    out.file = nullptr;
    if (out.replacing) remove_temp_file();
}
