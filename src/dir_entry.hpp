// One record of a directory file, decoded from its 114 stored bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr std::size_t dir_entry_bytes = 114;

struct dir_entry {
    std::uint32_t file_no;
    std::int32_t size;
    char title[40];  // not NUL-terminated: up to the first NUL or 33 characters
    char from[20];   // not NUL-terminated: up to the first NUL or 8 characters
    char to[40];     // not NUL-terminated: up to the first NUL or 8 characters
    std::int32_t time;  // seconds since 1970-01-01 00:00:00 UTC
    // The last two bytes of a record are unused.
};

// Numbers are stored least significant byte first on every machine; assembling
// them byte by byte keeps that true on big-endian hosts and compiles to a
// single load on little-endian ones.
inline std::uint32_t load_le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
           std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline dir_entry decode_dir_entry(const unsigned char* p) {
    dir_entry e;
    e.file_no = load_le32(p);
    e.size = static_cast<std::int32_t>(load_le32(p + 4));
    std::memcpy(e.title, p + 8, sizeof e.title);
    std::memcpy(e.from, p + 48, sizeof e.from);
    std::memcpy(e.to, p + 68, sizeof e.to);
    e.time = static_cast<std::int32_t>(load_le32(p + 108));
    return e;
}
