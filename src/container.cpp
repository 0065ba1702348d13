/*
 * Walks a ZIP archive or a disc image and hands each directory file in it to events.member as a
 * byte source, and each problem to events.told. walk_container starts a walker, whose any() picks
 * the ZIP or the image walk; other files met there go to inner(), which starts a walker one level
 * deeper if they are containers themselves. All levels share `held` and the count of inner
 * archives. A false result from an event travels back up through every level and ends the walk,
 * while a problem told with a true result lets it go on.
 */
#include "container.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "archive.hpp"
#include "digits.hpp"
#include "iso_reader.hpp"
#include "platform.hpp"
#include "zip_reader.hpp"

namespace {

// Paths in the order a folder's walk gives: '/' before every other byte,
// so that a folder's files come together, where its name sorts.
int by_path(const void* a, const void* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(static_cast<const zip_entry*>(a)->name);
    const auto* y = reinterpret_cast<const unsigned char*>(static_cast<const zip_entry*>(b)->name);
    for (;; ++x, ++y) {
        // The end of a name ranks 0, '/' ranks 1 and any other byte its value plus 1. So "a/x"
        // comes before "a-b" (1 against 46), though '-' is the smaller byte in ASCII.
        const unsigned cx = *x == '/' ? 1u : *x == 0 ? 0u : *x + 1u;
        const unsigned cy = *y == '/' ? 1u : *y == 0 ? 0u : *y + 1u;
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

// `a`/`b`, in malloc'd memory.
char* joined(const char* a, const char* b) {
    const std::size_t m = std::strlen(a), n = std::strlen(b);
    // The 2 extra bytes are for the '/' and the final NUL, which the second memcpy brings along by
    // copying n + 1 bytes.
    auto* path = static_cast<char*>(std::malloc(m + n + 2));
    if (path == nullptr) return nullptr;
    std::memcpy(path, a, m);
    path[m] = '/';
    std::memcpy(path + m + 1, b, n + 1);
    return path;
}

long long entry_source(void* context, unsigned char* to, std::size_t n, int& error) {
    return read_zip_entry(static_cast<zip_reading*>(context), to, n, error);
}

long long stored_ahead(void* context, std::uint64_t offset, unsigned char* to, std::size_t n) {
    // stored_bytes must not be null here: zip_entry_found passes this function on only after
    // testing that.
    return read_blob(*stored_bytes(static_cast<zip_reading*>(context)), offset, to, n);
}

long long blob_ahead(void* context, std::uint64_t offset, unsigned char* to, std::size_t n) {
    // Only the blob of the pair is used: the position in its second half stays put, so looking
    // ahead does not disturb what blob_source reads next.
    return read_blob(*static_cast<std::pair<const blob*, std::uint64_t>*>(context)->first, offset, to, n);
}

long long blob_source(void* context, unsigned char* to, std::size_t n, int& error) {
    auto* at = static_cast<std::pair<const blob*, std::uint64_t>*>(context);
    // Cleared first, so that a failure which sets no errno is told as EIO and not as some earlier
    // error.
    errno = 0;
    const long long got = read_blob(*at->first, at->second, to, n);
    if (got < 0) {
        error = errno != 0 ? errno : EIO;
        return -1;
    }
    // The pair's second half is the read position. It moves by what was really read, so a short
    // read is continued at the right byte and the end gives 0.
    at->second += static_cast<std::uint64_t>(got);
    return got;
}

// Archives opened within one archive given, at most: archives that hold
// themselves, or each other many times over, would otherwise take for ever.
constexpr std::size_t most_inner = 1000;

// One walker serves one nesting level. depth is its own copy, but held and inner_count are
// references, so a find or a count made deep inside is seen by all levels above.
struct walker {
    const charset::codepage* names;  // nullptr: guessed for each archive
    const container_events& events;
    int depth;
    bool& held;
    std::size_t& inner_count;  // archives within opened so far

    bool tell(problem p, const char* name, const char* detail = "", bool failed_file = false) {
        return events.told(events.context, p, name, detail, failed_file);
    }

    bool any(const blob& b, container_kind kind, const char* name);
    bool inner(const blob& b, const char* path);
    bool zip(const blob& b, const char* name);
    bool zip_entry_found(const blob& b, const zip_entry& e, const char* path);
    bool deflated_inner(const blob& b, const zip_entry& e, const char* path);
#ifdef __EMSCRIPTEN__
    bool inflated_inner(const blob& b, const zip_entry& e, const char* path);
#endif
    bool refused(zip_refusal why, const zip_entry& e, const char* path, int error);
};

// An archive or image inside another, if `b` is one.
bool walker::inner(const blob& b, const char* path) {
#ifdef __EMSCRIPTEN__
    const container_kind kind = inner_kind(b);
#else
    const container_kind kind = container_of(b);
#endif
    // Not a container: true means go on, so callers can pass in any file without testing it first.
    if (kind == container_kind::none) return true;
    if (depth + 1 > deepest_nesting) return tell(problem::too_deep, path, "", true);
    // Counted before the test, so the 1000th archive is still walked and the 1001st is told as too
    // many. One refused for its depth is not counted.
    if (++inner_count > most_inner) return tell(problem::too_many_inner, path, "", true);
    walker w{names, events, depth + 1, held, inner_count};
    return w.any(b, kind, path);
}

bool walker::refused(zip_refusal why, const zip_entry& e, const char* path, int error) {
    // An unsigned 64-bit number has at most 20 digits, which leaves room for the NUL.
    char number[24];
    *digits::put_decimal(number, e.size) = '\0';
    char method[24];
    *digits::put_decimal(method, e.method) = '\0';
    switch (why) {
    case zip_refusal::encrypted:
        return tell(problem::entry_encrypted, path, "", true);
    case zip_refusal::method:
        return tell(problem::entry_method, path, method, true);
    case zip_refusal::bomb:
        return tell(problem::entry_bomb, path, number, true);
    case zip_refusal::no_zlib:
        return tell(problem::entry_no_zlib, path, "", true);
    case zip_refusal::damaged:
    case zip_refusal::none:
        // A system error says more than the refusal does, so it is told when there is one;
        // otherwise the entry itself is called damaged.
        if (error != 0) return tell(problem::cannot_read, path, error_text(error), true);
        return tell(problem::entry_damaged, path, "", true);
    }
    return true;
}

namespace {

// Whether an entry's first `have` bytes start as a ZIP archive does: a
// local header, or the end record of an empty one.
bool starts_as_zip(const unsigned char* start, long long have) {
    // The length is tested first because bytes past `have` were never set; a negative count from a
    // failed read ends here too.
    return have >= 4 && start[0] == 'P' && start[1] == 'K' &&
           ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6));
}

}  // namespace

// A deflated entry that starts as a ZIP does, inflated into a scratch file
// of its own and walked there.
bool walker::deflated_inner(const blob& b, const zip_entry& e, const char* path) {
    zip_refusal why;
    int error;
    zip_reading* r = open_zip_entry(b, e, why, error);
    if (r == nullptr) return true;  // not a directory file: no news
    unsigned char start[4];
    std::size_t have = 0;
    long long got = 1;
    // One read may give fewer than 4 bytes. An end or error before the fourth leaves `have` short,
    // and the entry is then passed over as no ZIP.
    while (have < sizeof start && got > 0) {
        got = read_zip_entry(r, start + have, sizeof start - have, error);
        if (got > 0) have += static_cast<std::size_t>(got);
    }
    if (!starts_as_zip(start, static_cast<long long>(have))) {
        close_zip_entry(r);
        return true;
    }
    // inner() tests the depth as well, but only after the whole entry would have been inflated to
    // disk.
    if (depth + 1 > deepest_nesting) {
        close_zip_entry(r);
        return tell(problem::too_deep, path, "", true);
    }
    errno = 0;
    std::FILE* scratch = scratch_file();
    if (scratch == nullptr) {
        close_zip_entry(r);
        return tell(problem::cannot_open, path, error_text(errno != 0 ? errno : EIO), true);
    }
    // These bytes have already been taken from the reading, which goes on after them, so they must
    // be written first for the copy to be whole.
    bool whole = std::fwrite(start, 1, have, scratch) == have;
    auto* buffer = static_cast<unsigned char*>(std::malloc(1 << 16));
    error = buffer == nullptr ? ENOMEM : 0;
    // Ends with got 0 at the end of the entry, negative on a failed read, or whole false on a
    // short write. Without a buffer it never runs, and error already holds ENOMEM.
    while (whole && buffer != nullptr && (got = read_zip_entry(r, buffer, 1 << 16, error)) > 0)
        whole = std::fwrite(buffer, 1, static_cast<std::size_t>(got), scratch) == static_cast<std::size_t>(got);
    std::free(buffer);
    close_zip_entry(r);
    if (!whole && error == 0) error = errno != 0 ? errno : EIO;
    // The flush is needed before the walk: the blob reads through the descriptor and would miss
    // bytes still in the stream's buffer.
    if (got < 0 || error != 0 || std::fflush(scratch) != 0) {
        std::fclose(scratch);
        return tell(problem::cannot_read, path, error_text(error != 0 ? error : EIO), true);
    }
    // The blob holds only the descriptor, so scratch is closed after inner() returns and not
    // before.
    const blob inflated = whole_file(fileno(scratch), e.size);
    const bool go_on = inner(inflated, path);
    std::fclose(scratch);
    return go_on;
}

#ifdef __EMSCRIPTEN__
// The page: a deflated entry whose first bytes, inflated alone, start as a
// ZIP does, inflated whole by the browser (its CRC-32 and size checked as
// it is read) and walked there.
bool walker::inflated_inner(const blob& b, const zip_entry& e, const char* path) {
    zip_refusal why;
    int error;
    unsigned char start[4];
    // This opening inflates no more than the 4 bytes to be tested; the entry is opened a second
    // time, without that limit, once they look like a ZIP.
    zip_reading* r = open_zip_entry(b, e, why, error, sizeof start);
    if (r == nullptr) return true;  // not a directory file: no news
    const bool zip = starts_as_zip(start, read_blob(*inflated_of(r), 0, start, sizeof start));
    close_zip_entry(r);
    if (!zip) return true;
    if (depth + 1 > deepest_nesting) return tell(problem::too_deep, path, "", true);
    r = open_zip_entry(b, e, why, error);
    if (r == nullptr) return tell(problem::cannot_read, path, error_text(error != 0 ? error : EIO), true);
    auto* buffer = static_cast<unsigned char*>(std::malloc(1 << 16));
    error = buffer == nullptr ? ENOMEM : 0;
    long long got = 1;
    // The bytes are dropped, since inflated_of(r) gives them as a blob. The loop is there to reach
    // the end (got 0) or an error; without a buffer got stays 1 and the entry is told as
    // unreadable.
    while (buffer != nullptr && (got = read_zip_entry(r, buffer, 1 << 16, error)) > 0) {
    }
    std::free(buffer);
    const blob inflated = *inflated_of(r);
    const bool whole = got == 0 && error == 0;
    const bool go_on = whole ? inner(inflated, path) : tell(problem::cannot_read, path, error_text(error != 0 ? error : EIO), true);
    // Closed only now because the blob just walked came from this reading.
    close_zip_entry(r);
    return go_on;
}
#endif

bool walker::zip_entry_found(const blob& b, const zip_entry& e, const char* path) {
    const std::size_t length = std::strlen(e.name);
    if (length == 0 || e.name[length - 1] == '/') return true;  // a folder
    const char* last = std::strrchr(e.name, '/');
    last = last == nullptr ? e.name : last + 1;
    // A file of another name is of interest only if it is an archive, so one that is encrypted,
    // too large, unreadable or packed by another method is passed over without a message.
    if (!is_dir_file_name(last, std::strlen(last))) {
        // An archive within, stored (read where it lies) or deflated.
        if ((e.flags & 1) != 0 || e.size > zip_largest) return true;
        if (e.method == 0) {
            // The data's place comes from the local header, which has name and extra field lengths
            // of its own. With local 100, a 9-byte name and 4 extra bytes it starts at 100 + 30 +
            // 9 + 4 = 143.
            blob data;
            unsigned char h[30];
            if (read_exactly(b, e.local, h, 30) != 0 || !slice(b, e.local + 30 + le16(h + 26) + le16(h + 28), e.packed, data))
                return true;
            return inner(data, path);
        }
#ifdef QUORL_ZLIB
        // The 1 added keeps the bound above zero for an entry with no packed bytes. Sizes beyond
        // the bound are not inflated at all.
        if (e.method == 8 && e.size <= zip_most_ratio * (e.packed + 1)) return deflated_inner(b, e, path);
#elif defined(__EMSCRIPTEN__)
        if (e.method == 8 && e.size <= zip_most_ratio * (e.packed + 1)) return inflated_inner(b, e, path);
#endif
        return true;
    }
    // Set before the entry is opened, so a directory file that is then refused still counts as
    // found.
    held = true;
    zip_refusal why;
    int error;
    zip_reading* r = open_zip_entry(b, e, why, error);
    if (r == nullptr) return refused(why, e, path, error);
    // Reading ahead by offset is offered only when the entry's bytes lie stored in the archive.
    // The source points at r, which is closed right after, so it is good only during this call.
    const bool go_on = events.member(events.context, path,
                                     byte_source{entry_source, stored_bytes(r) != nullptr ? stored_ahead : nullptr, r});
    close_zip_entry(r);
    return go_on;
}

int by_offset(const void* a, const void* b) {
    // The array sorted holds pointers, so each argument is a pointer to one. The offsets are
    // compared, not subtracted, as a 64-bit difference may not fit an int.
    const std::uint64_t x = (*static_cast<zip_entry* const*>(a))->local, y = (*static_cast<zip_entry* const*>(b))->local;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Entries whose bytes overlap another's (an archive made to inflate the
// same bytes many times over) are marked: their flags get bit 15, which
// APPNOTE leaves unused.
constexpr std::uint16_t overlapping = 0x8000;

bool mark_overlaps(zip_directory& d) {
    // The extra byte keeps the size above 0 for an empty archive: malloc(0) may return null, which
    // would be taken for a lack of memory.
    auto** by_place = static_cast<zip_entry**>(std::malloc(d.count * sizeof(zip_entry*) + 1));
    if (by_place == nullptr) return false;
    for (std::size_t i = 0; i < d.count; ++i) by_place[i] = &d.list[i];
    if (d.count > 1) std::qsort(by_place, d.count, sizeof(zip_entry*), by_offset);
    for (std::size_t i = 0; i + 1 < d.count; ++i) {
        // Each entry is held against the next by offset. One at 0 with 100 packed bytes reaches
        // 130, so a neighbour at 120 marks both. The second test catches a sum that wrapped past
        // 64 bits.
        const zip_entry& e = *by_place[i];
        // At least its local header and its compressed bytes.
        if (e.local + 30 + e.packed > by_place[i + 1]->local || e.local + 30 + e.packed < e.local) {
            by_place[i]->flags = static_cast<std::uint16_t>(by_place[i]->flags | overlapping);
            by_place[i + 1]->flags = static_cast<std::uint16_t>(by_place[i + 1]->flags | overlapping);
        }
    }
    std::free(by_place);
    return true;
}

bool walker::zip(const blob& b, const char* name) {
    zip_directory d;
    if (!read_zip_directory(b, names, d)) return tell(problem::archive_damaged, name, flaw_text(archive_flaw::directory_cut));
    // Told once, before any entry, and only when no page was given, one was guessed and the caller
    // wants to hear of it.
    if (names == nullptr && d.names_guess.page != nullptr && events.names_guessed != nullptr)
        events.names_guessed(events.context, name, d.names_guess);
    // The marks are kept in the entries' own flags, so they move along when the list is sorted by
    // path below.
    if (!mark_overlaps(d)) return tell(problem::archive_damaged, name, flaw_text(archive_flaw::no_room));
    if (d.count > 1) std::qsort(d.list, d.count, sizeof(zip_entry), by_path);
    for (std::size_t i = 0; i < d.count; ++i) {
        // The path shown runs through the archive: "a.zip" and "x/y.dir" give "a.zip/x/y.dir".
        char* path = joined(name, d.list[i].name);
        if (path == nullptr) return tell(problem::archive_damaged, name, flaw_text(archive_flaw::no_room));
        // Overlapping folders and nameless entries are not told; zip_entry_found passes over them,
        // as they have no contents to read.
        const bool go_on = (d.list[i].flags & overlapping) != 0 && d.list[i].name[0] != '\0' &&
                                   d.list[i].name[std::strlen(d.list[i].name) - 1] != '/'
                               ? tell(problem::entry_overlaps, path, "", true)
                               : zip_entry_found(b, d.list[i], path);
        std::free(path);
        if (!go_on) return false;
    }
    // Damage to the directory is told last, after the entries that could still be read from it
    // have been visited.
    switch (d.damage) {
    case zip_damage::none:
        return true;
    case zip_damage::cut:
        if (d.error != 0) return tell(problem::cannot_read, name, error_text(d.error));
        return tell(problem::archive_damaged, name, flaw_text(archive_flaw::directory_cut));
    case zip_damage::bad_entry:
        return tell(problem::archive_damaged, name, flaw_text(archive_flaw::directory_bad));
    case zip_damage::no_room:
        return tell(problem::archive_damaged, name, flaw_text(archive_flaw::no_room));
    }
    return true;
}

// An image's files: directory files listed, archives within walked.
struct iso_walk {
    // Carries the walker through the void pointer that the image reader's callbacks receive.
    walker& w;
};

bool iso_file(void* context, const char* path, const blob& data) {
    walker& w = static_cast<iso_walk*>(context)->w;
    const char* last = std::strrchr(path, '/');
    last = last == nullptr ? path : last + 1;
    if (!is_dir_file_name(last, std::strlen(last))) return w.inner(data, path);
    w.held = true;
    // The position starts at 0 and lives on this stack frame, so the source made from it must not
    // be used after member returns.
    std::pair<const blob*, std::uint64_t> at{&data, 0};
    return w.events.member(w.events.context, path, byte_source{blob_source, blob_ahead, &at});
}

bool iso_told(void* context, problem p, const char* path, archive_flaw flaw) {
    walker& w = static_cast<iso_walk*>(context)->w;
    return w.tell(p, path, flaw_text(flaw));
}

}  // namespace

container_kind container_of(const blob& b, bool thorough) {
    // The image first: a ZIP stored last in an image can leave its end
    // record within the image's last 64 KiB.
    if (is_iso(b)) return container_kind::iso;
    if (is_zip(b, thorough)) return container_kind::zip;
    return container_kind::none;
}

#ifdef __EMSCRIPTEN__
// The page's own (web_walk.cpp) takes this one's place.
__attribute__((weak)) container_kind inner_kind(const blob& b) { return container_of(b); }
#endif

bool walker::any(const blob& b, container_kind kind, const char* name) {
    // Everything but a ZIP is read as an image, so `none` must be sorted out before, as inner()
    // does.
    if (kind == container_kind::zip) return zip(b, name);
    iso_walk context{*this};
    return walk_iso(b, name, iso_events{&context, iso_file, iso_told});
}

bool walk_container(const blob& b, container_kind kind, const char* name, const charset::codepage* names, int depth,
                    const container_events& events, bool& held) {
    // The count starts anew for each container given, so the limit applies to each one apart.
    // `held` is only ever set to true in the walk; its first value is the caller's to set.
    std::size_t inner_count = 0;
    walker w{names, events, depth, held, inner_count};
    return w.any(b, kind, name);
}
