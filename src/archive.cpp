#include "archive.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <cwchar>
#include <windows.h>

#include "write_text.hpp"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

// One name in a folder: in UTF-8, in UTF-16 on Windows, and what it is.
enum class kind : unsigned char { file, folder, skipped };

struct entry {
    char* name;
    void* wide;  // Windows: the name in UTF-16
    kind what;
};

int by_name(const void* a, const void* b) {
    // strcmp compares as unsigned char: byte order, which for UTF-8 is the
    // order of the code points.
    return std::strcmp(static_cast<const entry*>(a)->name, static_cast<const entry*>(b)->name);
}

// A growing list of entries, in plain C memory.
struct entries {
    entry* list = nullptr;
    std::size_t count = 0, capacity = 0;

    bool add(entry e) {
        if (count == capacity) {
            const std::size_t more = capacity == 0 ? 64 : 2 * capacity;
            auto* bigger = static_cast<entry*>(std::realloc(list, more * sizeof(entry)));
            if (bigger == nullptr) return false;
            list = bigger;
            capacity = more;
        }
        list[count++] = e;
        return true;
    }

    void sort() {
        if (count > 1) std::qsort(list, count, sizeof(entry), by_name);
    }

    ~entries() {
        for (std::size_t i = 0; i < count; ++i) {
            std::free(list[i].name);
            std::free(list[i].wide);
        }
        std::free(list);
    }
};

// A path that grows and shrinks as the walk goes down and up, in units of
// Char.
template <typename Char>
struct path {
    Char* text = nullptr;
    std::size_t length = 0, capacity = 0;

    bool set(const Char* s, std::size_t n) {
        length = 0;
        return append(s, n);
    }

    bool append(const Char* s, std::size_t n) {
        if (length + n + 1 > capacity) {
            const std::size_t more = 2 * (length + n + 1) + 64;
            auto* bigger = static_cast<Char*>(std::realloc(text, more * sizeof(Char)));
            if (bigger == nullptr) return false;
            text = bigger;
            capacity = more;
        }
        std::memcpy(text + length, s, n * sizeof(Char));
        length += n;
        text[length] = 0;
        return true;
    }

    void cut(std::size_t n) {
        length = n;
        text[length] = 0;
    }

    ~path() { std::free(text); }
};

#ifndef _WIN32
char* copy_of(const char* s, std::size_t n) {
    char* c = static_cast<char*>(std::malloc(n + 1));
    if (c != nullptr) {
        std::memcpy(c, s, n);
        c[n] = '\0';
    }
    return c;
}
#endif

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

struct walk {
    walk(found_visitor v, void* c, char s) : visit(v), context(c), separator(s) {}

    found_visitor visit;
    void* context;
    char separator;
    std::size_t files = 0;
    path<char> name;
#ifdef _WIN32
    path<wchar_t> wide;
#endif

    bool tell(found what, int error) {
#ifdef _WIN32
        return visit(context, what, name.text, wide.text, error);
#else
        return visit(context, what, name.text, nullptr, error);
#endif
    }

    bool read_folder(entries& found_here, int& error);
    bool folder();
};

#ifdef _WIN32

bool is_dot(const WIN32_FIND_DATAW& data) {
    return std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0;
}

// The name found, in UTF-8 and as Windows holds it, added to `list`; false
// when memory ran out.
bool add_found(entries& list, const WIN32_FIND_DATAW& data, kind what) {
    const wchar_t* n = data.cFileName;
    const std::size_t length = std::wcslen(n);
    char* utf8 = static_cast<char*>(std::malloc(3 * length + 1));
    auto* w = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (utf8 == nullptr || w == nullptr || !list.add(entry{utf8, w, what})) {
        std::free(utf8);
        std::free(w);
        return false;
    }
    *utf8_from_utf16(reinterpret_cast<const char16_t*>(n), length, utf8) = '\0';
    std::memcpy(w, n, (length + 1) * sizeof(wchar_t));
    return true;
}

bool walk::read_folder(entries& found_here, int& error) {
    const std::size_t wide_length = wide.length;
    const wchar_t all[] = {L'\\', L'*'};
    const bool ends_in_separator = wide_length > 0 && (wide.text[wide_length - 1] == L'\\' ||
                                                       wide.text[wide_length - 1] == L'/' ||
                                                       wide.text[wide_length - 1] == L':');
    if (!wide.append(ends_in_separator ? all + 1 : all, ends_in_separator ? 1 : 2)) {
        error = ENOMEM;
        return false;
    }
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(wide.text, &data);
    wide.cut(wide_length);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why == ERROR_FILE_NOT_FOUND) return true;  // nothing in it
        error = why == ERROR_ACCESS_DENIED ? EACCES : why == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
        return false;
    }
    bool ok = true;
    do {
        if (is_dot(data)) continue;
        // A junction or a link to a folder is not followed.
        const DWORD a = data.dwFileAttributes;
        const kind what = (a & FILE_ATTRIBUTE_DIRECTORY) == 0            ? kind::file
                          : (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0      ? kind::skipped
                                                                          : kind::folder;
        if (!add_found(found_here, data, what)) {
            ok = false;
            break;
        }
    } while (FindNextFileW(h, &data));
    FindClose(h);
    if (!ok) error = ENOMEM;
    return ok;
}

#else

bool walk::read_folder(entries& found_here, int& error) {
    DIR* d = opendir(name.text);
    if (d == nullptr) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    bool ok = true;
    errno = 0;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        kind what = kind::file;
#ifdef _DIRENT_HAVE_D_TYPE
        if (e->d_type == DT_DIR) {
            what = kind::folder;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
#endif
        {
            // A link to a folder is not followed; what cannot be looked at
            // is taken as a file, and opening it tells why.
            const std::size_t at = name.length;
            const char slash = '/';
            struct stat st;
            if ((at > 0 && is_separator(name.text[at - 1]) ? true : name.append(&slash, 1)) &&
                name.append(n, std::strlen(n)) && lstat(name.text, &st) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    what = kind::folder;
                } else if (S_ISLNK(st.st_mode) && stat(name.text, &st) == 0 && S_ISDIR(st.st_mode)) {
                    what = kind::skipped;
                }
            }
            name.cut(at);
        }
        char* c = copy_of(n, std::strlen(n));
        if (c == nullptr || !found_here.add(entry{c, nullptr, what})) {
            std::free(c);
            ok = false;
            break;
        }
        errno = 0;
    }
    const int read_error = errno;
    closedir(d);
    if (!ok) {
        error = ENOMEM;
        return false;
    }
    if (read_error != 0) {
        error = read_error;
        return false;
    }
    return true;
}

#endif

bool walk::folder() {
    entries here;
    int error = 0;
    if (!read_folder(here, error)) return tell(found::cannot_open, error);
    here.sort();
    const std::size_t at = name.length;
#ifdef _WIN32
    const std::size_t wide_at = wide.length;
#endif
#ifdef _WIN32
    // "C:" names the drive's current folder; "C:\" would be its root.
    const bool separated = at > 0 && (is_separator(name.text[at - 1]) || name.text[at - 1] == ':');
#else
    const bool separated = at > 0 && is_separator(name.text[at - 1]);
#endif
    for (std::size_t i = 0; i < here.count; ++i) {
        const entry& e = here.list[i];
        const std::size_t n = std::strlen(e.name);
        if (e.what == kind::skipped || (e.what == kind::file && !is_dir_file_name(e.name, n))) continue;
        bool made = (separated || name.append(&separator, 1)) && name.append(e.name, n);
#ifdef _WIN32
        const wchar_t sep = static_cast<wchar_t>(separator);
        const auto* w = static_cast<const wchar_t*>(e.wide);
        made = made && (separated || wide.append(&sep, 1)) && wide.append(w, std::wcslen(w));
#endif
        if (!made) return tell(found::cannot_open, ENOMEM);
        bool go_on;
        if (e.what == kind::folder) {
            go_on = folder();
        } else {
            ++files;
            go_on = tell(found::file, 0);
        }
        name.cut(at);
#ifdef _WIN32
        wide.cut(wide_at);
#endif
        if (!go_on) return false;
    }
    return true;
}

// The separator the walk joins names with: on Windows the last one typed
// in the argument, or '\' when none was; '/' elsewhere.
char separator_of(const char* arg) {
#ifdef _WIN32
    char typed = '\\';
    for (const char* p = arg; *p != '\0'; ++p)
        if (is_separator(*p)) typed = *p;
    return typed;
#else
    static_cast<void>(arg);
    return '/';
#endif
}

bool walk_folder(const char* arg, const void* wide_arg, found_visitor visit, void* context) {
    walk w(visit, context, separator_of(arg));
    bool made = w.name.set(arg, std::strlen(arg));
#ifdef _WIN32
    const auto* wa = static_cast<const wchar_t*>(wide_arg);
    made = made && w.wide.set(wa, std::wcslen(wa));
#else
    static_cast<void>(wide_arg);
#endif
    if (!made) return visit(context, found::cannot_open, arg, wide_arg, ENOMEM);
    if (!w.folder()) return false;
    return w.files != 0 || visit(context, found::no_files, arg, wide_arg, 0);
}

#ifdef _WIN32

bool is_folder(const wchar_t* name) {
    const DWORD a = GetFileAttributesW(name);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The matches of a pattern, sorted, each a file or a folder walked.
bool visit_pattern(const char* arg, const wchar_t* wide_arg, found_visitor visit, void* context) {
    entries matches;
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(wide_arg, &data);
    if (h == INVALID_HANDLE_VALUE) return visit(context, found::no_match, arg, wide_arg, ENOENT);
    do {
        if (is_dot(data)) continue;
        if (!add_found(matches, data, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kind::folder : kind::file)) {
            FindClose(h);
            return visit(context, found::cannot_open, arg, wide_arg, ENOMEM);
        }
    } while (FindNextFileW(h, &data));
    FindClose(h);
    if (matches.count == 0) return visit(context, found::no_match, arg, wide_arg, ENOENT);
    matches.sort();
    // The folder part as typed: up to the last separator, or a drive's colon.
    std::size_t folder = std::strlen(arg);
    while (folder > 0 && !is_separator(arg[folder - 1]) && arg[folder - 1] != ':') --folder;
    std::size_t wide_folder = std::wcslen(wide_arg);
    while (wide_folder > 0 && wide_arg[wide_folder - 1] != L'\\' && wide_arg[wide_folder - 1] != L'/' &&
           wide_arg[wide_folder - 1] != L':')
        --wide_folder;
    path<char> name;
    path<wchar_t> wide;
    for (std::size_t i = 0; i < matches.count; ++i) {
        const entry& e = matches.list[i];
        const auto* w = static_cast<const wchar_t*>(e.wide);
        if (!name.set(arg, folder) || !name.append(e.name, std::strlen(e.name)) || !wide.set(wide_arg, wide_folder) ||
            !wide.append(w, std::wcslen(w)))
            return visit(context, found::cannot_open, arg, wide_arg, ENOMEM);
        const bool go_on = e.what == kind::folder ? walk_folder(name.text, wide.text, visit, context)
                                                  : visit(context, found::file, name.text, wide.text, 0);
        if (!go_on) return false;
    }
    return true;
}

#endif

}  // namespace

bool is_dir_file_name(const char* name, std::size_t length) {
    if (length < 4) return false;
    const char* end = name + length - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'd' && (end[2] | 0x20) == 'i' && (end[3] | 0x20) == 'r';
}

#ifdef _WIN32

bool is_pattern(const wchar_t* arg) { return std::wcspbrk(arg, L"*?") != nullptr; }

bool visit_argument(const char* arg, const void* wide_arg, found_visitor visit, void* context) {
    const auto* w = static_cast<const wchar_t*>(wide_arg);
    if (std::strcmp(arg, "-") == 0) return visit(context, found::file, arg, wide_arg, 0);
    if (is_pattern(w)) return visit_pattern(arg, w, visit, context);
    if (is_folder(w)) return walk_folder(arg, wide_arg, visit, context);
    return visit(context, found::file, arg, wide_arg, 0);
}

#else

bool visit_argument(const char* arg, const void* wide_arg, found_visitor visit, void* context) {
    struct stat st;
    if (std::strcmp(arg, "-") != 0 && stat(arg, &st) == 0 && S_ISDIR(st.st_mode))
        return walk_folder(arg, wide_arg, visit, context);
    return visit(context, found::file, arg, wide_arg, 0);
}

#endif
