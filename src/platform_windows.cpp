// The Windows room: names in UTF-16, folders through FindFirstFileW.
#include "platform.hpp"

#include <atomic>
#include <cerrno>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "output_file.hpp"
#include "write_text.hpp"

namespace {

// Whether the temporary file exists; read by the console handler, which
// runs on a thread of its own.
std::atomic<int> temp_made{0};
static_assert(std::atomic<int>::is_always_lock_free, "read on the console handler's thread");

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
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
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


}  // namespace



// errno (0 when it did not say) of a step that failed.
int last_system_error() { return errno_of(GetLastError()); }

bool temp_to_disk(std::FILE* f) { return FlushFileBuffers(handle_of(f)) != 0; }

bool temp_put_in_place() {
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
void temp_is_the_file() { temp_made = 0; }

void temp_remove() {
    if (temp_made) DeleteFileW(temp_path);
    temp_made = 0;
    SetConsoleCtrlHandler(remove_temp, FALSE);
}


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
        temp_remove();
        errno = error;
        return output_opened::failed;
    }
    return output_opened::ok;
}



namespace {

bool is_dot(const wchar_t* n) { return std::wcscmp(n, L".") == 0 || std::wcscmp(n, L"..") == 0; }

// The name found, in UTF-8 and as Windows holds it, to `add`.
bool add_found(entry_adder add, void* context, const wchar_t* n, entry_kind what) {
    const std::size_t length = std::wcslen(n);
    char* utf8 = static_cast<char*>(std::malloc(3 * length + 1));
    auto* w = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (utf8 == nullptr || w == nullptr) {
        std::free(utf8);
        std::free(w);
        return false;
    }
    *utf8_from_utf16(reinterpret_cast<const char16_t*>(n), length, utf8) = '\0';
    std::memcpy(w, n, (length + 1) * sizeof(wchar_t));
    return add(context, utf8, w, what);
}

// A folder that is a link or a junction is not followed (one to a folder
// above would walk for ever); other reparse points (a cloud-sync
// placeholder, a deduplicated folder) are folders like any.
entry_kind kind_of(const WIN32_FIND_DATAW& data) {
    const DWORD a = data.dwFileAttributes;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) return entry_kind::file;
    const bool link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    return link ? entry_kind::skipped : entry_kind::folder;
}

// Each entry FindFirstFileW finds for `search`, those `keep` takes.
template <typename Keep>
int find(const wchar_t* search, entry_adder add, void* context, Keep keep) {
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(search, &data);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        return why == ERROR_FILE_NOT_FOUND ? ENOENT : errno_of(why);
    }
    int error = 0;
    do {
        if (is_dot(data.cFileName) || !keep(data.cFileName)) continue;
        if (!add_found(add, context, data.cFileName, kind_of(data))) {
            error = ENOMEM;
            break;
        }
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return error;
}

wchar_t fold(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }

// Whether `name` matches `pattern` (* any run, ? one character, case
// folded), as the long name alone: FindFirstFileW also matches through the
// 8.3 short name, so that "*.dir" would find "notes.directory".
bool matches(const wchar_t* pattern, const wchar_t* name) {
    const wchar_t* star = nullptr;
    const wchar_t* after_star = nullptr;
    while (*name != 0) {
        if (*pattern == L'*') {
            star = pattern++;
            after_star = name;
        } else if (*pattern != 0 && (*pattern == L'?' || fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++after_star;
        } else {
            return false;
        }
    }
    while (*pattern == L'*') ++pattern;
    // "x.*" matches a name with no dot too, as dir shows it.
    return *pattern == 0 || (pattern[0] == L'.' && pattern[1] == L'*' && pattern[2] == 0);
}

}  // namespace

void set_binary(std::FILE* f) { _setmode(_fileno(f), _O_BINARY); }

std::FILE* open_input_file(const char*, const void* wide, bool regular_only, bool& not_regular) {
    not_regular = false;
    const auto* name = static_cast<const wchar_t*>(wide);
    std::FILE* f = _wfopen(name, L"rb");
    if (f == nullptr) {
        // Windows refuses to open a folder as "access denied"; say what it is.
        struct _stat64 st;
        if (errno == EACCES && _wstat64(name, &st) == 0 && (st.st_mode & _S_IFDIR) != 0) errno = EISDIR;
        return nullptr;
    }
    if (regular_only && GetFileType(handle_of(f)) != FILE_TYPE_DISK) {
        std::fclose(f);
        not_regular = true;
        return nullptr;
    }
    return f;
}

std::FILE* standard_stream_named(const char*, const void* wide) {
    std::FILE* f = _wfopen(static_cast<const wchar_t*>(wide), L"rb");
    if (f == nullptr) return nullptr;
    std::FILE* named = same_file(f, stdout) == sameness::same   ? stdout
                       : same_file(f, stderr) == sameness::same ? stderr
                                                                : nullptr;
    std::fclose(f);
    return named;
}

bool names_open_file(const char*, const void* wide, std::FILE* f) {
    std::FILE* named = _wfopen(static_cast<const wchar_t*>(wide), L"rb");
    if (named == nullptr) return false;
    const bool same = same_file(named, f) == sameness::same;
    std::fclose(named);
    return same;
}

argument_kind kind_of_argument(const char*, const void* wide) {
    const auto* w = static_cast<const wchar_t*>(wide);
    if (std::wcspbrk(w, L"*?") != nullptr) return argument_kind::pattern;
    const DWORD a = GetFileAttributesW(w);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? argument_kind::folder
                                                                                : argument_kind::file;
}

int list_folder(const char*, const wide_char* wide, entry_adder add, void* context) {
    const std::size_t n = std::wcslen(wide);
    const bool separated = n > 0 && (wide[n - 1] == L'\\' || wide[n - 1] == L'/' || wide[n - 1] == L':');
    auto* search = static_cast<wchar_t*>(std::malloc((n + 3) * sizeof(wchar_t)));
    if (search == nullptr) return ENOMEM;
    std::wmemcpy(search, wide, n);
    std::wcscpy(search + n, separated ? L"*" : L"\\*");
    const int error = find(search, add, context, [](const wchar_t*) { return true; });
    std::free(search);
    return error == ENOENT ? 0 : error;  // nothing in it
}

int list_pattern(const wide_char* wide, entry_adder add, void* context) {
    const wchar_t* last = wide + std::wcslen(wide);
    while (last > wide && last[-1] != L'\\' && last[-1] != L'/' && last[-1] != L':') --last;
    bool any = false;
    const int error = find(wide, add, context, [&](const wchar_t* name) {
        const bool kept = matches(last, name);
        any = any || kept;
        return kept;
    });
    return error != 0 ? error : any ? 0 : ENOENT;
}

long long read_at(int fd, unsigned char* to, std::size_t n, std::uint64_t offset) {
    const long long was = _lseeki64(fd, 0, SEEK_CUR);
    if (was < 0 || _lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    const int got = _read(fd, to, static_cast<unsigned>(n));
    if (_lseeki64(fd, was, SEEK_SET) < 0) return -1;
    return got;
}

bool write_at(std::FILE* f, const char* from, std::size_t n, std::uint64_t offset) {
    if (std::fflush(f) != 0) return false;
    const int fd = _fileno(f);
    const long long was = _lseeki64(fd, 0, SEEK_CUR);
    if (was < 0 || _lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return false;
    bool whole = true;
    while (whole && n != 0) {
        const int put = _write(fd, from, static_cast<unsigned>(n));
        if (put <= 0) {
            if (put == 0) errno = EIO;
            whole = false;
        } else {
            from += put;
            n -= static_cast<std::size_t>(put);
        }
    }
    return _lseeki64(fd, was, SEEK_SET) >= 0 && whole;
}

long long read_some(int fd, unsigned char* to, std::size_t n) { return _read(fd, to, static_cast<unsigned>(n)); }

long long file_position(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }

long long file_size(int fd) { return _filelengthi64(fd); }

std::FILE* scratch_file() {
    // tmpfile() would make it in the root of the drive, where a user may
    // not write: the user's folder for temporary files instead.
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"qrl", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    // D: deleted when closed; T: kept in memory while it fits.
    return _wfopen(name, L"w+bTD");
}

namespace {

// The line-end state of each console stream, standard output and error.
bool after_cr[2];

}  // namespace

bool write_console(std::FILE* f, const char* text, std::size_t n) {
    // Whatever the stream holds goes first, so that the order stays.
    if (std::fflush(f) != 0) return false;
    const HANDLE console = handle_of(f);
    bool& cr = after_cr[f == stderr ? 1 : 0];
    constexpr std::size_t piece = 4096;
    char16_t wide[2 * piece];
    for (std::size_t at = 0; at < n;) {
        // Cut on a character boundary: never before a continuation byte.
        std::size_t end = at + piece < n ? at + piece : n;
        while (end < n && end > at && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
        const char16_t* stop = console_text(text + at, end - at, wide, cr);
        const char16_t* next = wide;
        while (next < stop) {
            DWORD written = 0;
            if (!WriteConsoleW(console, next, static_cast<DWORD>(stop - next), &written, nullptr) || written == 0) {
                errno = EIO;
                return false;
            }
            next += written;
        }
        at = end;
    }
    return true;
}


bool is_console(std::FILE* f) {
    DWORD mode;
    return GetConsoleMode(handle_of(f), &mode) != 0;
}

bool in_own_window() {
    DWORD processes[2];
    const DWORD count = GetConsoleProcessList(processes, 2);
    DWORD mode;
    return count == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void wait_for_key(const char* prompt) {
    // The prompt goes to the console itself, never into an output that
    // was redirected.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    const std::size_t n = std::strlen(prompt);
    char16_t wide[256];
    bool cr = false;
    const char16_t* end = n < 128 ? console_text(prompt, n, wide, cr) : wide;
    DWORD written = 0;
    WriteConsoleW(console, wide, static_cast<DWORD>(end - wide), &written, nullptr);
    CloseHandle(console);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Keys pressed while quorl was listing do not count.
    FlushConsoleInputBuffer(input);
    INPUT_RECORD event;
    DWORD got = 0;
    while (ReadConsoleInputW(input, &event, 1, &got) && got == 1) {
        if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return;
    }
}


bool is_terminal(std::FILE* f) { return is_console(f); }

// quorl writes a console through WriteConsoleW, in its characters.
bool terminal_shows_utf8() { return true; }
