// Bytes read by offset, never whole: an archive on disk, a stored entry of
// an archive, a file of an image in its extents.
#pragma once

#include <cstddef>
#include <cstdint>

struct extent {
    std::uint64_t at;      // where the part starts in the file
    std::uint64_t length;  // its bytes
};

// A file of an image spread over more parts than this is told as damaged.
inline constexpr std::size_t blob_parts = 16;

struct blob {
    int fd = -1;
    std::uint64_t size = 0;  // the bytes of all parts
    extent parts[blob_parts] = {};
    std::size_t part_count = 0;
};

// The whole of the file open as `fd`, of `size` bytes.
blob whole_file(int fd, std::uint64_t size);

// `length` bytes of `b` from `at`; false when they are not all in `b` or
// lie in more than blob_parts parts.
bool slice(const blob& b, std::uint64_t at, std::uint64_t length, blob& part);

// Up to n bytes at `offset` of `b` into `to`: how many (fewer only at its
// end), or -1 with errno set.
long long read_blob(const blob& b, std::uint64_t offset, unsigned char* to, std::size_t n);

// Exactly n bytes at `offset`: 0, or errno of the failed read (EIO when
// the blob ends first).
int read_exactly(const blob& b, std::uint64_t offset, unsigned char* to, std::size_t n);

// Little- and big-endian numbers of the formats' records.
inline std::uint32_t le16(const unsigned char* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
inline std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
inline std::uint64_t le64(const unsigned char* p) { return std::uint64_t{le32(p)} | std::uint64_t{le32(p + 4)} << 32; }
