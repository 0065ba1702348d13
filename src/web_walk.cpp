// The browser page's walk of ZIP archives and ISO 9660 images: the command
// line's own walk (container.cpp), over bytes the page reads by slices of
// the file chosen. The page cannot wait inside the walk, so a read of bytes
// it has not read yet fails and is noted; the page reads what was noted
// and walks again, until a walk needs nothing more. Only that last walk's
// files and words count. Each walk asks for what it can: reads that do not
// rest on a failed one are all noted at once, so that a few walks read the
// directories, then the local headers, then the directory files.
#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <tuple>

#include "blob.hpp"
#include "container.hpp"
#include "messages.hpp"
#include "platform.hpp"
#include "reader.hpp"
#include "terminal.hpp"
#include "zip_reader.hpp"

namespace {

// The page's side, in web/walk.js: each answers from the bytes read so far,
// or notes what it lacks.
// clang-format off
EM_JS(double, page_read, (int fd, unsigned char* to, double n, double at), {
    return Module.walk.read(fd, to >>> 0, n, at);
});
EM_JS(int, page_inflated, (int fd, const double* parts, int count, double most), {
    const extents = [];
    for (let i = 0; i < count; ++i) extents.push([HEAPF64[((parts >>> 0) >> 3) + 2 * i], HEAPF64[((parts >>> 0) >> 3) + 2 * i + 1]]);
    return Module.walk.inflated(fd, extents, most);
});
EM_JS(double, page_size, (int fd), { return Module.walk.size(fd); });
EM_JS(int, page_damaged, (int fd), { return Module.walk.damaged(fd) ? 1 : 0; });
EM_JS(void, page_member, (const char* name, const unsigned char* bytes, double n, const char* told, const char* error,
                         int sampled), {
    Module.walk.member(UTF8ToString(name), HEAPU8.subarray(bytes >>> 0, (bytes >>> 0) + n), UTF8ToString(told),
                       UTF8ToString(error), sampled);
});
EM_JS(void, page_told, (const char* line, const char* name, const char* error), {
    Module.walk.told(UTF8ToString(line), UTF8ToString(name), UTF8ToString(error));
});
EM_JS(void, page_too_large, (const char* name), { Module.walk.tooLarge(UTF8ToString(name)); });
EM_JS(double, page_lacking, (), { return Module.walk.lacked; });
// clang-format on

// A file of the archive larger than this does not fit the page (as a file
// chosen of 2 GB or more).
constexpr std::size_t largest = std::size_t{1} << 31;
// A directory file is read in pieces of this: most are read in one.
constexpr std::size_t piece = std::size_t{1} << 24;

// A line the command line tells, as the page tells it: without "quorl: ".
std::string told_line(problem p, const char* name, const char* detail) {
    const shown_on shown(display::utf8, name);
    std::string line(std::strlen(shown.c_str()) + std::strlen(detail) + message_room, '\0');
    line.resize(static_cast<std::size_t>(put_problem(line.data(), p, shown.c_str(), detail) - line.data()));
    return without_quorl(line.c_str());
}

// A walk hands over its findings in turns, so that no turn holds the page
// for long: each walk passes over the findings the turns before took
// (`skip`, counted as the page hears them), hands over the next ones and
// stops once it has handed over this many bytes of directory files.
constexpr std::size_t turn_bytes = std::size_t{1} << 23;
struct {
    std::size_t skip = 0;   // findings taken by the turns before
    std::size_t seen = 0;   // findings met by this walk
    std::size_t given = 0;  // bytes handed over by this walk
    bool full = false;      // stopped with findings left
} turn;
// Whether the finding met now is this turn's to hand over.
bool this_turn() { return turn.seen++ >= turn.skip; }

bool member(void*, const char* name, byte_source source) {
    // Taken by a turn before: its bytes are not read again.
    if (!this_turn()) return true;
    if (turn.given >= turn_bytes) {
        turn.full = true;
        return false;
    }
    unsigned char* bytes = nullptr;
    std::size_t have = 0, room = 0;
    int error = 0;
    long long got = 0;
    for (;;) {
        if (room - have < piece) {
            if (room >= largest) break;
            auto* more = static_cast<unsigned char*>(std::realloc(bytes, room + piece));
            if (more == nullptr) {
                error = ENOMEM;
                got = -1;
                break;
            }
            bytes = more;
            room += piece;
        }
        got = source.read(source.context, bytes + have, room - have, error);
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    if (got > 0) {
        page_too_large(name);
    } else {
        const std::string told = got < 0 ? told_line(problem::cannot_read, name, error_text(error)) : "";
        char words[message_room] = "";
        if (got < 0) *put_file_error(words, file_error::cannot_read, error_text(error)) = '\0';
        // An entry that cannot be read ahead (a deflated one) is guessed
        // from its first block of records, as the command line guesses it.
        page_member(name, bytes, static_cast<double>(have), told.c_str(), words,
                    source.read_at == nullptr ? static_cast<int>(block_records) : 0);
    }
    std::free(bytes);
    turn.given += have;
    return true;
}

bool told(void*, problem p, const char* name, const char* detail, bool failed_file) {
    if (!this_turn()) return true;
    const std::string line = told_line(p, name, detail);
    char words[message_room] = "";
    if (failed_file) {
        // As the command line's per-file table tells a file that was not listed.
        if (p == problem::cannot_read || p == problem::cannot_open)
            *put_file_error(words, p == problem::cannot_read ? file_error::cannot_read : file_error::cannot_open,
                            detail) = '\0';
        else
            *put_file_error(words, file_error::skipped, skip_reason(p)) = '\0';
    }
    page_told(line.c_str(), failed_file ? name : "", words);
    return true;
}

void names_guessed(void*, const char* name, const charset::page_guess& guess) {
    const shown_on shown(display::utf8, name);
    std::string line(std::strlen(shown.c_str()) + message_room, '\0');
    line.resize(static_cast<std::size_t>(put_names_guess_message(line.data(), shown.c_str(), guess) - line.data()));
    if (!line.empty() && this_turn()) page_told(without_quorl(line.c_str()), "", "");
}

// What each file within the archive walked is, once known: a file by
// where its bytes start and its size.
std::map<std::tuple<int, std::uint64_t, std::uint64_t>, container_kind> known;

}  // namespace

container_kind inner_kind(const blob& b) {
    const auto key = std::make_tuple(b.fd, b.part_count != 0 ? b.parts[0].at : 0, b.size);
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    const double lacking = page_lacking();
    const container_kind kind = container_of(b);
    // Known only from bytes all read.
    if (page_lacking() == lacking) known.emplace(key, kind);
    return kind;
}

// The page's files are read by slices: `fd` names a file the page holds.
long long read_at(int fd, unsigned char* to, std::size_t n, std::uint64_t offset) {
    const double got = page_read(fd, to, static_cast<double>(n), static_cast<double>(offset));
    if (got < 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<long long>(got);
}

bool inflated_bytes(const blob& packed, std::uint64_t most, blob& out, bool& damaged) {
    double parts[2 * blob_parts];
    for (std::size_t i = 0; i < packed.part_count; ++i) {
        parts[2 * i] = static_cast<double>(packed.parts[i].at);
        parts[2 * i + 1] = static_cast<double>(packed.parts[i].length);
    }
    const int fd = page_inflated(packed.fd, parts, static_cast<int>(packed.part_count), static_cast<double>(most));
    if (fd < 0) return false;
    out = whole_file(fd, static_cast<std::uint64_t>(page_size(fd)));
    damaged = page_damaged(fd) != 0;
    return true;
}

extern "C" {

// What the file `fd` of `size` bytes is, by its content: 0 neither, 1 a
// ZIP archive, 2 an ISO 9660 image; `thorough` as for web_walk.
int web_container_of(int fd, double size, int thorough) {
    const container_kind kind = container_of(whole_file(fd, static_cast<std::uint64_t>(size)), thorough != 0);
    return kind == container_kind::zip ? 1 : kind == container_kind::iso ? 2 : 0;
}

// Walks the file `fd` of `size` bytes, named `name`, if it is an archive or
// an image: `thorough`, an end record after a comment is looked for too
// (not for a name ending in .dir, as the command line looks); a ZIP's
// names without the UTF-8 flag read in `page` ("auto": guessed from them).
// What it finds goes to the page as it is found, past the first `skip`
// findings, which the turns before took; `first`: the first walk of this
// file, nothing known of it yet. Returns 0 for neither, 1 for one that
// held no directory file, 2 for one that held some, 3 for a turn that
// stopped with findings left (walked again past those it handed over).
int web_walk(int fd, double size, const char* name, int thorough, const char* page, int first, double skip) {
    if (first != 0) known.clear();
    turn = {};
    turn.skip = static_cast<std::size_t>(skip);
    const blob whole = whole_file(fd, static_cast<std::uint64_t>(size));
    const container_kind kind = container_of(whole, thorough != 0);
    if (kind == container_kind::none) return 0;
    const charset::codepage* names = std::strcmp(page, "auto") == 0 ? nullptr : &charset::default_codepage;
    bool held = false;
    walk_container(whole, kind, name, names, 0, container_events{nullptr, member, told, names_guessed}, held);
    return turn.full ? 3 : held ? 2 : 1;
}

}  // extern "C"
