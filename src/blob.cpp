/*
 * Turns offsets in a blob, a list of extents of one open file, into offsets in that file. slice
 * narrows the list without reading, read_blob reads across the extents, and read_exactly turns a
 * short count into EIO. Blobs only borrow the descriptor: nothing here closes it, and it must stay
 * open while they are read.
 */
#include "blob.hpp"

#include <cerrno>

#include "platform.hpp"

blob whole_file(int fd, std::uint64_t size) {
    blob b;
    b.fd = fd;
    b.size = size;
    b.parts[0] = extent{0, size};
    b.part_count = 1;
    return b;
}

bool slice(const blob& b, std::uint64_t at, std::uint64_t length, blob& part) {
    // Subtracting avoids a sum that could wrap: with size 100, at 90 and length 20, the test 20 >
    // 10 fails the call.
    if (at > b.size || length > b.size - at) return false;
    part = blob{};
    part.fd = b.fd;
    part.size = length;
    std::uint64_t skip = at;
    for (std::size_t i = 0; i < b.part_count && length != 0; ++i) {
        const extent& e = b.parts[i];
        // With extents of 10 and 20 bytes and `at` 15, the first leaves skip at 5 and the part
        // starts 5 bytes into the second.
        if (skip >= e.length) {
            skip -= e.length;
            continue;
        }
        if (part.part_count == blob_parts) return false;
        const std::uint64_t take = e.length - skip < length ? e.length - skip : length;
        part.parts[part.part_count++] = extent{e.at + skip, take};
        length -= take;
        skip = 0;
    }
    return true;
}

long long read_blob(const blob& b, std::uint64_t offset, unsigned char* to, std::size_t n) {
    if (offset >= b.size) return 0;
    if (n > b.size - offset) n = static_cast<std::size_t>(b.size - offset);
    std::size_t done = 0;
    std::uint64_t skip = offset;
    for (std::size_t i = 0; i < b.part_count && done < n; ++i) {
        const extent& e = b.parts[i];
        if (skip >= e.length) {
            skip -= e.length;
            continue;
        }
        // A read may come back short, so it is repeated until the extent or the request is used
        // up.
        while (done < n && skip < e.length) {
            std::size_t want = n - done;
            if (want > e.length - skip) want = static_cast<std::size_t>(e.length - skip);
            const long long got = read_at(b.fd, to + done, want, e.at + skip);
            if (got < 0) return -1;
            // The file is shorter than the archive says: what was read is
            // all there is.
            if (got == 0) return static_cast<long long>(done);
            done += static_cast<std::size_t>(got);
            skip += static_cast<std::uint64_t>(got);
        }
        skip = 0;
    }
    return static_cast<long long>(done);
}

int read_exactly(const blob& b, std::uint64_t offset, unsigned char* to, std::size_t n) {
    errno = 0;
    const long long got = read_blob(b, offset, to, n);
    if (got < 0) return errno != 0 ? errno : EIO;
    return static_cast<std::size_t>(got) == n ? 0 : EIO;
}
