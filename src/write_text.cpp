#include "write_text.hpp"

#include <cerrno>
#include <cstring>

#include "utf8.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

char* utf8_from_utf16(const char16_t* w, std::size_t n, char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = w[i];
        if (c >= 0xd800 && c <= 0xdfff) {
            if (c <= 0xdbff && i + 1 < n && w[i + 1] >= 0xdc00 && w[i + 1] <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (w[i + 1] - 0xdc00u);
                ++i;
            } else {
                c = 0xfffd;
            }
        }
        out = put_utf8(out, c);
    }
    return out;
}

char16_t* console_text(const char* text, std::size_t n, char16_t* out, bool& after_cr) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            if (b == '\n' && !after_cr) *out++ = u'\r';
            *out++ = static_cast<char16_t>(b);
            after_cr = b == '\r';
            ++i;
            continue;
        }
        after_cr = false;
        const std::size_t length = utf8_sequence_length(p + i, n - i);
        if (length == 0) {
            *out++ = u'?';
            ++i;
            continue;
        }
        const char32_t c = utf8_code_point(p + i, length);
        if (c >= 0x10000) {
            *out++ = static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            *out++ = static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

#ifdef _WIN32

namespace {

HANDLE handle_of(std::FILE* f) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))); }

// The line-end state of each console stream, standard output and error.
bool after_cr[2];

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

}  // namespace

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

#else

bool is_console(std::FILE*) { return false; }

bool in_own_window() { return false; }

void wait_for_key(const char*) {}

#endif

bool write_text(std::FILE* f, [[maybe_unused]] bool console, const char* text, std::size_t n) {
#ifdef _WIN32
    if (console) return write_console(f, text, n);
#endif
    errno = 0;
    if (std::fwrite(text, 1, n, f) == n) return true;
    if (errno == 0) errno = EIO;
    return false;
}

bool write_text(std::FILE* f, bool console, const char* text) {
    return write_text(f, console, text, std::strlen(text));
}
