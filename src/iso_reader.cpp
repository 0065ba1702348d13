#include "iso_reader.hpp"

#include <cstdlib>
#include <cstring>

#include "utf8.hpp"

namespace {

constexpr std::uint64_t sector = 2048;
constexpr std::uint64_t descriptors_at = 16 * sector;
// A directory larger than this is taken for damage, not read.
constexpr std::uint64_t largest_directory = std::uint64_t{16} << 20;
// Folders deeper than this are taken for damage: no real image has them.
constexpr int deepest_folder = 128;

struct child {
    char* name;  // UTF-8, malloc'd
    blob data;
    bool folder;
};

int by_name(const void* a, const void* b) {
    return std::strcmp(static_cast<const child*>(a)->name, static_cast<const child*>(b)->name);
}

struct children {
    child* list = nullptr;
    std::size_t count = 0, capacity = 0;
    bool add(const child& c) {
        if (count == capacity) {
            const std::size_t more = capacity == 0 ? 32 : 2 * capacity;
            auto* bigger = static_cast<child*>(std::realloc(list, more * sizeof(child)));
            if (bigger == nullptr) return false;
            list = bigger;
            capacity = more;
        }
        list[count++] = c;
        return true;
    }
    ~children() {
        for (std::size_t i = 0; i < count; ++i) std::free(list[i].name);
        std::free(list);
    }
};

// A record's name in UTF-8: Joliet's UCS-2 (big-endian; pairs of
// surrogates joined), or the primary name's bytes; the version (";1") and
// a dot left before it dropped.
char* name_of(const unsigned char* p, std::size_t n, bool joliet) {
    auto* name = static_cast<char*>(std::malloc(2 * n + 4));
    if (name == nullptr) return nullptr;
    char* out = name;
    if (joliet) {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            char32_t c = char32_t{p[i]} << 8 | p[i + 1];
            if (c >= 0xd800 && c < 0xdc00 && i + 3 < n) {
                const char32_t low = char32_t{p[i + 2]} << 8 | p[i + 3];
                if (low >= 0xdc00 && low < 0xe000) {
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }
            }
            if (c == 0) c = '_';
            out = put_utf8(out, c);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) *out++ = p[i] == 0 ? '_' : static_cast<char>(p[i]);
    }
    *out = '\0';
    if (char* version = std::strrchr(name, ';')) *version = '\0';
    const std::size_t length = std::strlen(name);
    if (length > 1 && name[length - 1] == '.') name[length - 1] = '\0';
    return name;
}

// A record's Rock Ridge name (its NM entries, joined) where its system use
// area has one; nullptr where it has none or there is no room. The name is
// the bytes the system that made the image wrote, taken as they are.
char* rock_ridge_name(const unsigned char* r, std::size_t length) {
    const std::size_t name_length = r[32];
    std::size_t at = 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
    char* name = nullptr;
    std::size_t n = 0;
    for (; at + 4 <= length; ) {
        const std::size_t entry = r[at + 2];
        if (entry < 4 || at + entry > length) break;
        if (r[at] == 'N' && r[at + 1] == 'M' && entry >= 5) {
            const unsigned char flags = r[at + 4];
            if ((flags & 6) != 0) break;  // "." or "..": not a name
            auto* longer = static_cast<char*>(std::realloc(name, n + entry - 5 + 1));
            if (longer == nullptr) {
                std::free(name);
                return nullptr;
            }
            name = longer;
            for (std::size_t i = at + 5; i < at + entry; ++i) name[n++] = r[i] == 0 || r[i] == '/' ? '_' : static_cast<char>(r[i]);
            name[n] = '\0';
            if ((flags & 1) == 0) break;  // no NM entry follows
        }
        at += entry;
    }
    if (name != nullptr && n == 0) {
        std::free(name);
        return nullptr;
    }
    return name;
}

struct walk {
    const blob& image;
    const iso_events& events;
    std::uint64_t block;
    bool joliet;
    // Every folder's first byte walked so far: a second visit is a loop.
    std::uint64_t* seen = nullptr;
    std::size_t seen_count = 0, seen_capacity = 0;

    ~walk() { std::free(seen); }

    bool tell(problem p, const char* path, archive_flaw flaw) { return events.told(events.context, p, path, flaw); }

    // Whether the folder at `at` was walked before; false too when there
    // is no room to remember it.
    bool first_visit(std::uint64_t at) {
        for (std::size_t i = 0; i < seen_count; ++i)
            if (seen[i] == at) return false;
        if (seen_count == seen_capacity) {
            const std::size_t more = seen_capacity == 0 ? 64 : 2 * seen_capacity;
            auto* bigger = static_cast<std::uint64_t*>(std::realloc(seen, more * sizeof(std::uint64_t)));
            if (bigger == nullptr) return false;
            seen = bigger;
            seen_capacity = more;
        }
        seen[seen_count++] = at;
        return true;
    }

    // A record's extent, from its location and length.
    bool extent_of(const unsigned char* r, blob& data, std::uint64_t& at, std::uint64_t& length) {
        at = (std::uint64_t{le32(r + 2)} + r[1]) * block;
        length = le32(r + 10);
        return slice(image, 0, image.size, data) && at <= image.size && length <= image.size - at;
    }

    // The folder `path` whose records are `dir`, `depth` folders deep.
    bool folder(const char* path, const blob& dir, int depth) {
        if (depth > deepest_folder || dir.size > largest_directory)
            return tell(problem::archive_damaged, path, archive_flaw::image_bad);
        const auto dir_size = static_cast<std::size_t>(dir.size);  // at most largest_directory
        auto* records = static_cast<unsigned char*>(std::malloc(dir_size + 1));
        if (records == nullptr) return tell(problem::archive_damaged, path, archive_flaw::no_room);
        if (read_exactly(dir, 0, records, dir_size) != 0) {
            std::free(records);
            return tell(problem::archive_damaged, path, archive_flaw::image_bad);
        }
        children here;
        bool damaged = false;
        child pending{nullptr, blob{}, false};  // a file in several extents, so far
        for (std::uint64_t at = 0; at < dir.size;) {
            const unsigned char length = records[at];
            if (length == 0) {
                // Records do not cross a sector: the rest of this one is padding.
                at = (at / sector + 1) * sector;
                continue;
            }
            if (length < 34 || at + length > dir.size || 33u + records[at + 32] > length) {
                damaged = true;
                break;
            }
            const unsigned char* r = records + at;
            at += length;
            const std::size_t name_length = r[32];
            const bool is_folder = (r[25] & 2) != 0, more = (r[25] & 0x80) != 0;
            if (name_length == 1 && (r[33] == 0 || r[33] == 1)) continue;  // itself and its parent
            std::uint64_t start, size;
            blob whole;
            if (!extent_of(r, whole, start, size)) {
                damaged = true;
                continue;
            }
            if (pending.name == nullptr) {
                pending.name = joliet ? nullptr : rock_ridge_name(r, length);
                if (pending.name == nullptr) pending.name = name_of(r + 33, name_length, joliet);
                if (pending.name == nullptr) {
                    damaged = true;
                    break;
                }
                pending.data = blob{};
                pending.data.fd = image.fd;
                pending.folder = is_folder;
            }
            blob part;
            if (pending.data.part_count == blob_parts || !slice(image, start, size, part)) {
                damaged = true;
            } else if (size != 0) {
                for (std::size_t i = 0; i < part.part_count && pending.data.part_count < blob_parts; ++i)
                    pending.data.parts[pending.data.part_count++] = part.parts[i];
                pending.data.size += size;
            }
            if (more) continue;
            if (!here.add(pending)) {
                std::free(pending.name);
                damaged = true;
            }
            pending.name = nullptr;
        }
        std::free(pending.name);
        std::free(records);
        if (here.count > 1) std::qsort(here.list, here.count, sizeof(child), by_name);
        const std::size_t path_length = std::strlen(path);
        for (std::size_t i = 0; i < here.count; ++i) {
            const child& c = here.list[i];
            const std::size_t n = std::strlen(c.name);
            auto* inner = static_cast<char*>(std::malloc(path_length + n + 2));
            if (inner == nullptr) return tell(problem::archive_damaged, path, archive_flaw::no_room);
            std::memcpy(inner, path, path_length);
            inner[path_length] = '/';
            std::memcpy(inner + path_length + 1, c.name, n + 1);
            bool go_on;
            if (!c.folder) {
                go_on = events.file(events.context, inner, c.data);
            } else if (c.data.part_count == 0 || !first_visit(c.data.parts[0].at)) {
                go_on = tell(problem::image_loop, inner, archive_flaw::image_bad);
            } else {
                go_on = folder(inner, c.data, depth + 1);
            }
            std::free(inner);
            if (!go_on) return false;
        }
        return !damaged || tell(problem::archive_damaged, path, archive_flaw::image_bad);
    }
};

bool identified(const unsigned char* d) { return std::memcmp(d + 1, "CD001", 5) == 0; }

}  // namespace

bool is_iso(const blob& b) {
    unsigned char d[7];
    return read_exactly(b, descriptors_at, d, sizeof d) == 0 && identified(d);
}

bool walk_iso(const blob& b, const char* name, const iso_events& events) {
    // The primary descriptor's root, or Joliet's where a supplementary
    // descriptor gives it; in the primary tree, Rock Ridge names where the
    // records carry them.
    unsigned char d[sector], root[34] = {}, joliet_root[34] = {};
    std::uint64_t block = 0, joliet_block = 0;
    bool primary = false, joliet = false;
    for (std::uint64_t at = descriptors_at; at < 64 * sector + descriptors_at; at += sector) {
        if (read_exactly(b, at, d, sector) != 0 || !identified(d)) break;
        if (d[0] == 255) break;
        const bool joliet_escape =
            d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E');
        if (d[0] == 1 && !primary) {
            primary = true;
            block = le16(d + 128);
            std::memcpy(root, d + 156, 34);
        } else if (d[0] == 2 && joliet_escape && !joliet) {
            joliet = true;
            joliet_block = le16(d + 128);
            std::memcpy(joliet_root, d + 156, 34);
        }
    }
    if (!primary && !joliet) return events.told(events.context, problem::archive_damaged, name, archive_flaw::image_bad);
    walk w{b, events, joliet ? joliet_block : block, joliet};
    if (w.block == 0 || (w.block & (w.block - 1)) != 0) w.block = sector;
    const unsigned char* r = joliet ? joliet_root : root;
    blob whole, dir;
    std::uint64_t start, size;
    if (!w.extent_of(r, whole, start, size) || !slice(b, start, size, dir))
        return w.tell(problem::archive_damaged, name, archive_flaw::image_bad);
    w.first_visit(start);
    return w.folder(name, dir, 0);
}
