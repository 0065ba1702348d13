// A zip file (PKWARE's APPNOTE) written as a stream: each entry stored as
// it is. Where the sink can write over what it holds (a file of quorl's
// own, memory), each entry's CRC-32 and sizes are written back into its
// local header, which every reader finds; where it cannot (a pipe), they
// follow the entry in a data descriptor, which readers that go by the
// central directory find. Offsets past
// 4 GiB take the Zip64 records; an entry itself stays below 4 GiB (its
// writer starts another before then). Every field that could vary (times,
// the system) is fixed, so the same entries give the same bytes anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sink.hpp"


// The CRC-32 of ISO 3309 (zip's, gzip's, PNG's) of the n bytes at p, on
// from `crc` (0 for the first bytes).
std::uint32_t crc32(std::uint32_t crc, const unsigned char* p, std::size_t n);

class zip_writer {
public:
    explicit zip_writer(sink out) : sink_(out) {}
    ~zip_writer();
    zip_writer(const zip_writer&) = delete;
    zip_writer& operator=(const zip_writer&) = delete;

    // An entry named `name` (ASCII) begins; its bytes follow through write.
    bool begin(const char* name);
    bool write(const char* data, std::size_t n);
    // The entry's CRC-32 and sizes: into its header, or a data descriptor.
    bool end();
    // The central directory and its end records; the zip is whole.
    bool finish();

    // An entry's CRC-32 and size, as end() found them.
    struct part_size {
        std::uint32_t crc;
        std::uint32_t size;
    };
    std::size_t entries() const { return count_; }
    part_size size_of(std::size_t i) const { return part_size{entries_[i].crc, entries_[i].size}; }

    // The entries' CRCs and sizes, known before they are written (from
    // writing the same entries once before, to nowhere): each header is
    // written with them at once, and nothing is written over. `sizes`
    // stays the caller's. Asked before the first entry.
    void sizes_known(const part_size* sizes, std::size_t n) {
        if (count_ == 0) {
            known_ = sizes;
            known_count_ = n;
        }
    }

    // The sink can write over what it holds, from now on: asked before the
    // first entry.
    void can_overwrite(bool (*overwrite)(void* to, std::uint64_t offset, const char* text, std::size_t n)) {
        if (count_ == 0) sink_.overwrite = overwrite;
    }

    // The bytes of the entry being written so far.
    std::uint64_t entry_size() const { return size_; }

private:
    struct entry {
        char* name;
        std::uint32_t crc;
        std::uint32_t size;
        std::uint64_t offset;
    };

    bool put(const char* data, std::size_t n);
    std::uint32_t flags() const;

    sink sink_;
    std::uint64_t offset_ = 0;  // bytes written
    entry* entries_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    const part_size* known_ = nullptr;
    std::size_t known_count_ = 0;
    bool failed_ = false;
};
