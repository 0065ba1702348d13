#include "zip_reader.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "crc32.hpp"
#include "dir_entry.hpp"
#include "read_error.hpp"

#ifdef QUORL_ZLIB
#include <zlib.h>
#endif

namespace {

constexpr std::size_t end_record = 22;
constexpr std::size_t most_comment = 65535;
constexpr std::size_t central_header = 46;
constexpr std::size_t local_header = 30;

bool signature(const unsigned char* p, unsigned char a, unsigned char b) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

// Where the end record starts, found from the end back (the last one whose
// comment reaches the end of the archive, or failing that the last one);
// false when there is none.
bool find_end(const blob& b, std::uint64_t& at, unsigned char (&record)[end_record], bool thorough = true) {
    if (b.size < end_record) return false;
    // The common case, an archive with no comment, in one small read.
    if (read_exactly(b, b.size - end_record, record, end_record) == 0 && signature(record, 5, 6) &&
        le16(record + 20) == 0) {
        at = b.size - end_record;
        return true;
    }
    if (!thorough) return false;
    const std::size_t span = static_cast<std::size_t>(b.size < end_record + most_comment ? b.size : end_record + most_comment);
    auto* tail = static_cast<unsigned char*>(std::malloc(span));
    if (tail == nullptr) return false;
    bool found = false;
    if (read_exactly(b, b.size - span, tail, span) == 0) {
        for (std::size_t i = span - end_record + 1; i-- > 0;) {
            if (!signature(tail + i, 5, 6)) continue;
            if (!found || i + end_record + le16(tail + i + 20) == span) {
                at = b.size - span + i;
                std::memcpy(record, tail + i, end_record);
                found = true;
                if (i + end_record + le16(tail + i + 20) == span) break;
            }
        }
    }
    std::free(tail);
    return found;
}

bool add(zip_directory& d, const zip_entry& e) {
    if (d.count == d.capacity) {
        const std::size_t more = d.capacity == 0 ? 64 : 2 * d.capacity;
        auto* bigger = static_cast<zip_entry*>(std::realloc(d.list, more * sizeof(zip_entry)));
        if (bigger == nullptr) return false;
        d.list = bigger;
        d.capacity = more;
    }
    d.list[d.count++] = e;
    return true;
}

// A name in UTF-8: as stored with the UTF-8 flag, else each byte as the
// page reads it. '\' between folders is '/' too (some DOS archivers wrote
// it); empty folder names and a leading '/' are dropped.
char* name_of(const unsigned char* p, std::size_t n, bool utf8, const charset::codepage& page) {
    auto* name = static_cast<char*>(std::malloc(3 * n + 1));
    if (name == nullptr) return nullptr;
    char* out = name;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == '\\' && !utf8) c = '/';
        if (c == '/' && (out == name || out[-1] == '/')) continue;
        if (c == 0) c = '_';  // a NUL would end the name early
        out = utf8 || c < 0x80 ? (*out = static_cast<char>(c), out + 1) : put_utf8(out, charset::character(page, c));
    }
    *out = '\0';
    return name;
}

// The sizes and offset the Zip64 extra field holds for those the entry
// gives as 0xFFFFFFFF.
void zip64_fields(const unsigned char* extra, std::size_t n, zip_entry& e, bool size_full, bool packed_full,
                  bool local_full) {
    for (std::size_t i = 0; i + 4 <= n;) {
        const std::uint32_t id = le16(extra + i), length = le16(extra + i + 2);
        if (i + 4 + length > n) return;
        if (id == 1) {
            const unsigned char* f = extra + i + 4;
            std::size_t left = length;
            auto take = [&](std::uint64_t& v) {
                if (left < 8) return;
                v = le64(f);
                f += 8;
                left -= 8;
            };
            if (size_full) take(e.size);
            if (packed_full) take(e.packed);
            if (local_full) take(e.local);
            return;
        }
        i += 4 + length;
    }
}

// A buffered reader of the central directory, which can be large.
struct directory_stream {
    const blob& b;
    std::uint64_t at, end;
    unsigned char* buffer;
    std::size_t have = 0, used = 0;
    int error = 0;
    static constexpr std::size_t room = 1 << 16;

    // The next n bytes (n at most room), or nullptr when the directory ends
    // first or a read fails.
    const unsigned char* take(std::size_t n) {
        if (have - used < n) {
            std::memmove(buffer, buffer + used, have - used);
            have -= used;
            used = 0;
            std::uint64_t want = room - have;
            if (want > end - at) want = end - at;
            errno = 0;
            const long long got = read_blob(b, at, buffer + have, static_cast<std::size_t>(want));
            if (got < 0) {
                error = errno != 0 ? errno : EIO;
                return nullptr;
            }
            have += static_cast<std::size_t>(got);
            at += static_cast<std::uint64_t>(got);
            if (have < n) return nullptr;
        }
        const unsigned char* p = buffer + used;
        used += n;
        return p;
    }
};

}  // namespace

zip_directory::~zip_directory() {
    for (std::size_t i = 0; i < count; ++i) std::free(list[i].name);
    std::free(list);
}

namespace {

// A name's stored bytes, kept until every name of the archive is read and
// the page for them known.
char* stored_name(const unsigned char* p, std::size_t n, zip_entry& e) {
    auto* name = static_cast<char*>(std::malloc(n + 1));
    if (name == nullptr) return nullptr;
    if (n != 0) std::memcpy(name, p, n);
    name[n] = '\0';
    e.name_length = static_cast<std::uint16_t>(n);
    return name;
}

// The page the names without the UTF-8 flag are written in, guessed from
// them as from a directory file's titles: each folder's and file's name a
// title of its own (a longer one in pieces), at most `most` of them.
charset::page_guess guess_names(const zip_directory& d) {
    constexpr std::size_t most = 4096;
    auto* records = static_cast<unsigned char*>(std::calloc(most, dir_entry_bytes));
    if (records == nullptr) return {};
    std::size_t count = 0;
    for (std::size_t i = 0; i < d.count && count < most; ++i) {
        const zip_entry& e = d.list[i];
        if ((e.flags & 0x800) != 0) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(e.name);
        bool high = false;
        for (std::size_t k = 0; k < e.name_length; ++k) high = high || p[k] >= 0x80;
        if (!high) continue;
        std::size_t start = 0;
        for (std::size_t k = 0; k <= e.name_length && count < most; ++k) {
            const bool end = k == e.name_length || p[k] == '/' || p[k] == '\\';
            if (!end && k - start < title_bytes) continue;
            if (k > start) std::memcpy(records + count++ * dir_entry_bytes + title_at, p + start, k - start);
            start = end ? k + 1 : k;
        }
    }
    const charset::page_guess guess = charset::guess_codepage(records, count);
    std::free(records);
    return guess;
}

// Every entry's stored name as UTF-8, in `names` or the page guessed.
void name_entries(zip_directory& d, const charset::codepage* names) {
    if (names == nullptr) d.names_guess = guess_names(d);
    const charset::codepage& page =
        names != nullptr ? *names : d.names_guess.page != nullptr ? *d.names_guess.page : charset::default_codepage;
    for (std::size_t i = 0; i < d.count; ++i) {
        zip_entry& e = d.list[i];
        char* stored = e.name;
        e.name = name_of(reinterpret_cast<const unsigned char*>(stored), e.name_length, (e.flags & 0x800) != 0, page);
        std::free(stored);
        if (e.name == nullptr) {
            // The rest keep no name to walk by: they go, as at a cut.
            for (std::size_t k = i + 1; k < d.count; ++k) std::free(d.list[k].name);
            d.count = i;
            d.damage = zip_damage::no_room;
            return;
        }
    }
}

bool starts_as_zip(const blob& b) {
    unsigned char start[4];
    return read_exactly(b, 0, start, 4) == 0 && signature(start, 3, 4);
}

// An archive cut off before its directory: its entries found from the
// start by their local headers, as far as they go.
void read_local_headers(const blob& b, zip_directory& out) {
    out.damage = zip_damage::cut;
    unsigned char h[local_header];
    unsigned char* name = static_cast<unsigned char*>(std::malloc(65535 + 65535));
    if (name == nullptr) {
        out.damage = zip_damage::no_room;
        return;
    }
    for (std::uint64_t at = 0; read_exactly(b, at, h, local_header) == 0 && signature(h, 3, 4);) {
        zip_entry e;
        e.flags = static_cast<std::uint16_t>(le16(h + 6));
        e.method = static_cast<std::uint16_t>(le16(h + 8));
        e.crc = le32(h + 14);
        e.packed = le32(h + 18);
        e.size = le32(h + 22);
        e.local = at;
        const std::size_t name_length = le16(h + 26), extra_length = le16(h + 28);
        // Sizes given only after the data (bit 3) cannot be found from here.
        if ((e.flags & 8) != 0 || read_exactly(b, at + local_header, name, name_length + extra_length) != 0) break;
        zip64_fields(name + name_length, extra_length, e, e.size == 0xffffffff, e.packed == 0xffffffff, false);
        e.name = stored_name(name, name_length, e);
        if (e.name == nullptr || !add(out, e)) {
            std::free(e.name);
            out.damage = zip_damage::no_room;
            break;
        }
        at += local_header + name_length + extra_length + e.packed;
    }
    std::free(name);
}

}  // namespace

bool is_zip(const blob& b, bool thorough) {
    std::uint64_t at;
    unsigned char record[end_record];
    return starts_as_zip(b) || find_end(b, at, record, thorough);
}

bool read_zip_directory(const blob& b, const charset::codepage* names, zip_directory& out) {
    std::uint64_t end_at;
    unsigned char record[end_record];
    if (!find_end(b, end_at, record)) {
        if (!starts_as_zip(b)) return false;
        read_local_headers(b, out);
        name_entries(out, names);
        return true;
    }
    std::uint64_t entries = le16(record + 10), size = le32(record + 12), start = le32(record + 16);
    std::uint64_t directory_end = end_at;
    // Zip64: the locator just before the end record names the Zip64 end
    // record, whose counts and offsets are whole.
    unsigned char locator[20], end64[56];
    if (end_at >= 20 && read_exactly(b, end_at - 20, locator, 20) == 0 && signature(locator, 6, 7)) {
        const std::uint64_t at64 = le64(locator + 8);
        if (at64 < end_at && read_exactly(b, at64, end64, 56) == 0 && signature(end64, 6, 6)) {
            entries = le64(end64 + 32);
            size = le64(end64 + 40);
            start = le64(end64 + 48);
            directory_end = at64;
        }
    }
    // Bytes before the archive (a self-extracting program) move every
    // offset by as much.
    std::uint64_t bias = 0;
    if (size > directory_end) {
        out.damage = zip_damage::cut;
        return true;
    }
    if (start + size < directory_end) bias = directory_end - (start + size);
    if (start > directory_end - size) {
        out.damage = zip_damage::cut;
        return true;
    }
    auto* buffer = static_cast<unsigned char*>(std::malloc(directory_stream::room));
    if (buffer == nullptr) {
        out.damage = zip_damage::no_room;
        return true;
    }
    directory_stream in{b, start + bias, start + bias + size, buffer};
    for (std::uint64_t i = 0; i < entries; ++i) {
        const unsigned char* h = in.take(central_header);
        if (h == nullptr) {
            out.damage = zip_damage::cut;
            out.error = in.error;
            break;
        }
        if (!signature(h, 1, 2)) {
            out.damage = zip_damage::bad_entry;
            break;
        }
        zip_entry e;
        e.flags = static_cast<std::uint16_t>(le16(h + 8));
        e.method = static_cast<std::uint16_t>(le16(h + 10));
        e.crc = le32(h + 16);
        e.packed = le32(h + 20);
        e.size = le32(h + 24);
        e.local = le32(h + 42);
        const std::size_t name_length = le16(h + 28), extra_length = le16(h + 30), comment_length = le16(h + 32);
        const bool size_full = e.size == 0xffffffff, packed_full = e.packed == 0xffffffff,
                   local_full = e.local == 0xffffffff;
        const unsigned char* name = in.take(name_length);
        if (name == nullptr) {
            out.damage = zip_damage::cut;
            out.error = in.error;
            break;
        }
        e.name = stored_name(name, name_length, e);
        if (e.name == nullptr) {
            out.damage = zip_damage::no_room;
            break;
        }
        const unsigned char* extra = in.take(extra_length);
        if (extra == nullptr || in.take(comment_length) == nullptr) {
            std::free(e.name);
            out.damage = zip_damage::cut;
            out.error = in.error;
            break;
        }
        zip64_fields(extra, extra_length, e, size_full, packed_full, local_full);
        e.local += bias;
        if (!add(out, e)) {
            std::free(e.name);
            out.damage = zip_damage::no_room;
            break;
        }
    }
    std::free(buffer);
    name_entries(out, names);
    return true;
}

// ---- an entry's bytes

struct zip_reading {
    blob data;                   // the entry's compressed bytes
    std::uint64_t size = 0;      // what the directory says it inflates to
    std::uint32_t crc_wanted = 0;
    bool deflated = false;
    std::uint64_t in_at = 0;     // compressed bytes taken
    std::uint64_t out = 0;       // bytes given
    std::uint32_t crc = 0;
    bool ended = false;          // the deflate stream's end was met
    int end_error = 0;           // the page: what the end of its inflated bytes means
    bool inflated = false;       // the page: inflated by the browser, then read as stored
#ifdef QUORL_ZLIB
    z_stream z{};
    unsigned char in[1 << 16];
#endif
};

namespace {

zip_reading* open_entry(const blob& b, const zip_entry& e, zip_refusal& why, int& error, std::uint64_t most) {
    error = 0;
    why = zip_refusal::none;
    if ((e.flags & 1) != 0) {
        why = zip_refusal::encrypted;
        return nullptr;
    }
    if (e.method != 0 && e.method != 8) {
        why = zip_refusal::method;
        return nullptr;
    }
    // A stored entry is its own size; anything past 4 GiB or past 1,000
    // times its compressed size is not read at all.
    if (e.size > zip_largest || (e.method == 8 && e.size > zip_most_ratio * (e.packed + 1)) ||
        (e.method == 0 && e.size != e.packed)) {
        why = e.method == 0 && e.size <= zip_largest ? zip_refusal::damaged : zip_refusal::bomb;
        return nullptr;
    }
#if !defined(QUORL_ZLIB) && !defined(__EMSCRIPTEN__)
    static_cast<void>(most);
    if (e.method == 8) {
        why = zip_refusal::no_zlib;
        return nullptr;
    }
#endif
    unsigned char h[local_header];
    blob data;
    if ((error = read_exactly(b, e.local, h, local_header)) != 0 || !signature(h, 3, 4) ||
        !slice(b, e.local + local_header + le16(h + 26) + le16(h + 28), e.packed, data)) {
        if (error == EIO) error = 0;  // the archive ends first: damaged
        why = zip_refusal::damaged;
        return nullptr;
    }
    // malloc and placement new, not new: quorl needs no C++ runtime
    // library; the input buffer is left as it is, unlike calloc's, which
    // would clear 64 KiB an entry.
    void* room = std::malloc(sizeof(zip_reading));
    auto* r = room == nullptr ? nullptr : new (room) zip_reading;
    if (r == nullptr) {
        error = ENOMEM;
        why = zip_refusal::damaged;
        return nullptr;
    }
    r->data = data;
    r->size = e.size;
    r->crc_wanted = e.crc;
    r->deflated = e.method == 8;
#ifdef QUORL_ZLIB
    static_cast<void>(most);
    if (r->deflated && inflateInit2(&r->z, -MAX_WBITS) != Z_OK) {
        std::free(r);
        error = ENOMEM;
        why = zip_refusal::damaged;
        return nullptr;
    }
#elif defined(__EMSCRIPTEN__)
    // Inflated by the page, one more byte than the directory says (to find
    // out that there is more), then read as a stored entry is.
    if (r->deflated) {
        blob inflated;
        bool damaged = false;
        if (!inflated_bytes(data, most < e.size + 1 ? most : e.size + 1, inflated, damaged)) {
            std::free(r);
            error = EIO;
            why = zip_refusal::damaged;
            return nullptr;
        }
        r->deflated = false;
        r->inflated = true;
        r->end_error = damaged ? error_damaged : inflated.size > e.size ? error_size : 0;
        if (inflated.size > e.size) inflated.size = inflated.parts[0].length = e.size;
        r->data = inflated;
    }
#endif
    return r;
}

}  // namespace

zip_reading* open_zip_entry(const blob& b, const zip_entry& e, zip_refusal& why, int& error) {
    return open_entry(b, e, why, error, UINT64_MAX);
}

#ifdef __EMSCRIPTEN__
zip_reading* open_zip_entry(const blob& b, const zip_entry& e, zip_refusal& why, int& error, std::uint64_t most) {
    return open_entry(b, e, why, error, most);
}

// The page's own (web_walk.cpp) takes this one's place; a build without
// the page inflates nothing.
__attribute__((weak)) bool inflated_bytes(const blob&, std::uint64_t, blob&, bool&) { return false; }
#endif

long long read_zip_entry(zip_reading* r, unsigned char* to, std::size_t n, int& error) {
    std::size_t given = 0;
    if (!r->deflated) {
        if (n > r->size - r->out) n = static_cast<std::size_t>(r->size - r->out);
        errno = 0;
        const long long got = read_blob(r->data, r->out, to, n);
        if (got < 0) {
            error = errno != 0 ? errno : EIO;
            return -1;
        }
        given = static_cast<std::size_t>(got);
        if (given == 0 && (n != 0 || r->end_error != 0)) {
            // The archive ends before the entry does; in the page, the
            // inflated bytes end as their stream did.
            error = r->end_error != 0 ? r->end_error : error_size;
            return -1;
        }
    }
#ifdef QUORL_ZLIB
    else {
        // Never more than the directory says, plus one byte to find out
        // that there is more.
        std::uint64_t room = r->size - r->out + 1;
        if (room > n) room = n;
        r->z.next_out = to;
        r->z.avail_out = static_cast<uInt>(room);
        while (r->z.avail_out != 0 && !r->ended) {
            if (r->z.avail_in == 0 && r->in_at < r->data.size) {
                std::uint64_t want = r->data.size - r->in_at;
                if (want > sizeof r->in) want = sizeof r->in;
                errno = 0;
                const long long got = read_blob(r->data, r->in_at, r->in, static_cast<std::size_t>(want));
                if (got <= 0) {
                    error = got < 0 ? (errno != 0 ? errno : EIO) : error_size;
                    return -1;
                }
                r->in_at += static_cast<std::uint64_t>(got);
                r->z.next_in = r->in;
                r->z.avail_in = static_cast<uInt>(got);
            }
            const int status = inflate(&r->z, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                r->ended = true;
            } else if (status == Z_BUF_ERROR && r->z.avail_in == 0 && r->in_at == r->data.size) {
                error = error_damaged;  // the compressed bytes end before the stream
                return -1;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                error = status == Z_MEM_ERROR ? ENOMEM : error_damaged;
                return -1;
            }
        }
        given = static_cast<std::size_t>(room) - r->z.avail_out;
    }
#endif
    if (given > r->size - r->out) {
        error = error_size;
        return -1;
    }
    r->crc = crc32_of(r->crc, to, given);
    r->out += given;
    // The end: every byte the directory promised, and the same CRC-32.
    if (given == 0 && r->out != r->size) {
        error = error_size;
        return -1;
    }
    if (given == 0 && r->crc != r->crc_wanted) {
        error = error_crc;
        return -1;
    }
    return static_cast<long long>(given);
}

const blob* stored_bytes(const zip_reading* r) { return r->deflated || r->inflated ? nullptr : &r->data; }

#ifdef __EMSCRIPTEN__
const blob* inflated_of(const zip_reading* r) { return r->inflated ? &r->data : nullptr; }
#endif

void close_zip_entry(zip_reading* r) {
    if (r == nullptr) return;
#ifdef QUORL_ZLIB
    if (r->deflated) inflateEnd(&r->z);
#endif
    std::free(r);
}
