// One record of a directory file, decoded from its 114 stored bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "digits.hpp"

inline constexpr std::size_t dir_entry_bytes = 114;

// The whole span of each string field; the listing shows only its start.
inline constexpr std::size_t title_bytes = 40;
inline constexpr std::size_t from_bytes = 20;
inline constexpr std::size_t to_bytes = 40;

// Where each field starts in the record's bytes.
inline constexpr std::size_t file_no_at = 0;
inline constexpr std::size_t size_at = 4;
inline constexpr std::size_t title_at = 8;
inline constexpr std::size_t from_at = 48;
inline constexpr std::size_t to_at = 68;
inline constexpr std::size_t time_at = 108;

// Title, From and To lie side by side: these bytes of a record are its text.
inline constexpr std::size_t text_fields_begin = title_at;
inline constexpr std::size_t text_fields_end = time_at;
static_assert(from_at == title_at + title_bytes && to_at == from_at + from_bytes && time_at == to_at + to_bytes);

// The string fields point into the record's bytes, which must outlive the
// entry: the listing formats each record's row straight from the buffer it
// was read into, with no copy.
struct dir_entry {
    std::uint32_t file_no;
    std::int32_t size;
    const char* title;  // 40 bytes, shown up to the first NUL or 33 characters
    const char* from;   // 20 bytes, shown up to the first NUL or 8 characters
    const char* to;     // 40 bytes, shown up to the first NUL or 8 characters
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

// The record's 114 stored bytes: the title is the first text field, at 8.
inline const unsigned char* record_bytes(const dir_entry& e) {
    return reinterpret_cast<const unsigned char*>(e.title) - text_fields_begin;
}

inline dir_entry decode_dir_entry(const unsigned char* p) {
    const auto* text = reinterpret_cast<const char*>(p);
    return dir_entry{load_le32(p + file_no_at), static_cast<std::int32_t>(load_le32(p + size_at)), text + title_at,
                     text + from_at, text + to_at, static_cast<std::int32_t>(load_le32(p + time_at))};
}

// The length of a string field: up to its first NUL, or its whole span.
// Reads whole words: the span rounded up to 8 bytes must be readable, as it
// is for every field of a record.
inline std::size_t text_length(const char* field, std::size_t span) {
    for (std::size_t at = 0; at < span; at += 8) {
        const std::uint64_t zeros = digits::first_zero_byte(digits::load_le64(field + at));
        if (zeros != 0) {
            const std::size_t n = at + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
            return n < span ? n : span;
        }
    }
    return span;
}
