// The Windows room: names in UTF-16, folders through FindFirstFileW.
#include "platform.hpp"

#include <cerrno>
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

HANDLE handle_of(std::FILE* f) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))); }

int errno_of(DWORD why) {
    return why == ERROR_ACCESS_DENIED ? EACCES
           : why == ERROR_PATH_NOT_FOUND || why == ERROR_FILE_NOT_FOUND ? ENOENT
           : why == ERROR_NOT_ENOUGH_MEMORY ? ENOMEM
                                            : EIO;
}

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
