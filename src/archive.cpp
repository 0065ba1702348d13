#include "archive.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform.hpp"

namespace {

struct entry {
    char* name;
    wide_char* wide;  // Windows: the name in UTF-16
    entry_kind what;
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

    static bool adder(void* context, char* name, wide_char* wide, entry_kind what) {
        if (static_cast<entries*>(context)->add(entry{name, wide, what})) return true;
        std::free(name);
        std::free(wide);
        return false;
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

[[maybe_unused]] std::size_t length_of(const char* s) { return std::strlen(s); }
#ifdef _WIN32
std::size_t length_of(const wchar_t* s) { return std::wcslen(s); }
#endif

template <typename Char>
bool is_separator(Char c) {
    return c == '/' || (names_are_wide && c == '\\');
}

// Where a name's last part starts: after its last separator or, on
// Windows, a drive's colon.
template <typename Char>
std::size_t folder_part(const Char* s, std::size_t n) {
    while (n > 0 && !is_separator(s[n - 1]) && !(names_are_wide && s[n - 1] == ':')) --n;
    return n;
}

// A name and, on Windows, its UTF-16 form, kept side by side.
struct names {
    path<char> name;
    path<wide_char> wide;

    bool set(const char* n, std::size_t length, const wide_char* w) {
        if (!name.set(n, length)) return false;
        return !names_are_wide || wide.set(w, length_of(w));
    }

    // `e`'s name added after a separator, unless the path ends in one (or,
    // on Windows, in a drive's colon: "C:" names the drive's current
    // folder, "C:\" its root).
    bool join(char separator, const entry& e) {
        const bool separated = name.length > 0 && (is_separator(name.text[name.length - 1]) ||
                                                   (names_are_wide && name.text[name.length - 1] == ':'));
        const auto sep = static_cast<wide_char>(separator);
        if (!separated && !(name.append(&separator, 1) && (!names_are_wide || wide.append(&sep, 1)))) return false;
        return name.append(e.name, std::strlen(e.name)) && (!names_are_wide || wide.append(e.wide, length_of(e.wide)));
    }

    const wide_char* wide_text() const { return names_are_wide ? wide.text : nullptr; }
};

struct walk {
    walk(found_visitor v, void* c, char s) : visit(v), context(c), separator(s) {}

    found_visitor visit;
    void* context;
    char separator;
    std::size_t files = 0;
    names at;

    bool tell(found what, int error) {
        const walk_on step = visit(context, what, at.name.text, at.wide_text(), error);
        if (step == walk_on::held) ++files;
        return step != walk_on::stop;
    }

    // Each directory file and folder in the folder `at`, in byte order of
    // their names, each folder walked where it stands.
    bool folder() {
        entries here;
        if (const int error = list_folder(at.name.text, at.wide_text(), entries::adder, &here); error != 0)
            return tell(found::cannot_open, error);
        here.sort();
        const std::size_t name_at = at.name.length, wide_at = at.wide.length;
        for (std::size_t i = 0; i < here.count; ++i) {
            const entry& e = here.list[i];
            if (e.what == entry_kind::skipped) continue;
            if (!at.join(separator, e)) return tell(found::cannot_open, ENOMEM);
            bool go_on;
            if (e.what == entry_kind::folder) {
                go_on = folder();
            } else if (!is_dir_file_name(e.name, std::strlen(e.name))) {
                go_on = tell(found::candidate, 0);
            } else {
                ++files;
                go_on = tell(found::entry, 0);
            }
            at.name.cut(name_at);
            if (names_are_wide) at.wide.cut(wide_at);
            if (!go_on) return false;
        }
        return true;
    }
};

// The separator the walk joins names with: on Windows the last one typed
// in the argument, or '\' when none was; '/' elsewhere.
char separator_of(const char* arg) {
    if (!names_are_wide) return '/';
    char typed = '\\';
    for (const char* p = arg; *p != '\0'; ++p)
        if (is_separator(*p)) typed = *p;
    return typed;
}

bool walk_folder(const char* arg, const wide_char* wide_arg, found_visitor visit, void* context) {
    walk w(visit, context, separator_of(arg));
    if (!w.at.set(arg, std::strlen(arg), wide_arg))
        return visit(context, found::cannot_open, arg, wide_arg, ENOMEM) != walk_on::stop;
    if (!w.folder()) return false;
    return w.files != 0 || visit(context, found::no_files, arg, wide_arg, 0) != walk_on::stop;
}

// The matches of a pattern (Windows), sorted, each a file or a folder
// walked.
bool visit_pattern(const char* arg, const wide_char* wide_arg, found_visitor visit, void* context) {
    entries matches;
    if (const int error = list_pattern(wide_arg, entries::adder, &matches); error != 0)
        return visit(context, error == ENOENT ? found::no_match : found::cannot_open, arg, wide_arg, error) !=
               walk_on::stop;
    if (matches.count == 0) return visit(context, found::no_match, arg, wide_arg, ENOENT) != walk_on::stop;
    matches.sort();
    // The folder part as typed.
    const std::size_t folder = folder_part(arg, std::strlen(arg));
    const std::size_t wide_folder = names_are_wide ? folder_part(wide_arg, length_of(wide_arg)) : 0;
    names name;
    for (std::size_t i = 0; i < matches.count; ++i) {
        const entry& e = matches.list[i];
        if (e.what == entry_kind::skipped) continue;
        if (!name.name.set(arg, folder) || !name.name.append(e.name, std::strlen(e.name)) ||
            (names_are_wide && (!name.wide.set(wide_arg, wide_folder) || !name.wide.append(e.wide, length_of(e.wide)))))
            return visit(context, found::cannot_open, arg, wide_arg, ENOMEM) != walk_on::stop;
        const bool go_on = e.what == entry_kind::folder
                               ? walk_folder(name.name.text, name.wide_text(), visit, context)
                               : visit(context, found::entry, name.name.text, name.wide_text(), 0) != walk_on::stop;
        if (!go_on) return false;
    }
    return true;
}

}  // namespace

bool is_dir_file_name(const char* name, std::size_t length) {
    if (length < 4) return false;
    const char* end = name + length - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'd' && (end[2] | 0x20) == 'i' && (end[3] | 0x20) == 'r';
}

bool visit_argument(const char* arg, const void* wide_arg, found_visitor visit, void* context) {
    const auto* w = static_cast<const wide_char*>(wide_arg);
    if (std::strcmp(arg, "-") == 0) return visit(context, found::file, arg, wide_arg, 0) != walk_on::stop;
    switch (kind_of_argument(arg, wide_arg)) {
    case argument_kind::pattern:
        return visit_pattern(arg, w, visit, context);
    case argument_kind::folder:
        return walk_folder(arg, w, visit, context);
    case argument_kind::file:
        break;
    }
    return visit(context, found::file, arg, wide_arg, 0) != walk_on::stop;
}
