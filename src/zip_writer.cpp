#include "zip_writer.hpp"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Eight tables, so that eight bytes take eight loads (slicing by 8).
constexpr std::array<std::array<std::uint32_t, 256>, 8> crc_tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        t[0][b] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xff];
    return t;
}();

// Little-endian fields of the records.
struct record_bytes {
    unsigned char bytes[128];
    std::size_t n = 0;

    void u16(std::uint32_t v) {
        bytes[n++] = static_cast<unsigned char>(v);
        bytes[n++] = static_cast<unsigned char>(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
};

constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t descriptor_signature = 0x08074b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t end_signature = 0x06054b50;
// A data descriptor follows the entry; names are UTF-8 (ours are ASCII).
constexpr std::uint32_t flags = 0x0008 | 0x0800;
// 1980-01-01 00:00, the earliest time zip holds: the same bytes every run.
constexpr std::uint32_t dos_time = 0, dos_date = 0x0021;
constexpr std::uint32_t version = 20, version64 = 45;
constexpr std::uint32_t u32_max = 0xffffffff;

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    const auto& t = crc_tables;
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t low = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                         std::uint32_t{p[3]} << 24);
        crc = t[7][low & 0xff] ^ t[6][low >> 8 & 0xff] ^ t[5][low >> 16 & 0xff] ^ t[4][low >> 24] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n != 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

zip_writer::~zip_writer() {
    for (std::size_t i = 0; i < count_; ++i) std::free(entries_[i].name);
    std::free(entries_);
}

bool zip_writer::put(const char* data, std::size_t n) {
    if (failed_) return false;
    if (n != 0 && !sink_.write(sink_.context, data, n)) failed_ = true;
    offset_ += n;
    return !failed_;
}

bool zip_writer::begin(const char* name) {
    if (count_ == capacity_) {
        const std::size_t more = capacity_ == 0 ? 16 : 2 * capacity_;
        auto* grown = static_cast<entry*>(std::realloc(entries_, more * sizeof(entry)));
        if (grown == nullptr) {
            failed_ = true;
            return false;
        }
        entries_ = grown;
        capacity_ = more;
    }
    const std::size_t n = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) {
        failed_ = true;
        return false;
    }
    std::memcpy(copy, name, n + 1);
    entries_[count_++] = entry{copy, 0, 0, offset_};
    crc_ = 0;
    size_ = 0;
    record_bytes r;
    r.u32(local_signature);
    r.u16(version);
    r.u16(flags);
    r.u16(0);  // stored
    r.u16(dos_time);
    r.u16(dos_date);
    r.u32(0);  // CRC-32 and sizes: in the data descriptor
    r.u32(0);
    r.u32(0);
    r.u16(static_cast<std::uint32_t>(n));
    r.u16(0);
    return put(reinterpret_cast<const char*>(r.bytes), r.n) && put(name, n);
}

bool zip_writer::write(const char* data, std::size_t n) {
    crc_ = crc32(crc_, reinterpret_cast<const unsigned char*>(data), n);
    size_ += n;
    return put(data, n);
}

bool zip_writer::end() {
    entry& e = entries_[count_ - 1];
    e.crc = crc_;
    e.size = static_cast<std::uint32_t>(size_);
    record_bytes r;
    r.u32(descriptor_signature);
    r.u32(e.crc);
    r.u32(e.size);
    r.u32(e.size);
    return put(reinterpret_cast<const char*>(r.bytes), r.n);
}

bool zip_writer::finish() {
    const std::uint64_t central = offset_;
    for (std::size_t i = 0; i < count_; ++i) {
        const entry& e = entries_[i];
        const bool far = e.offset >= u32_max;
        const std::size_t n = std::strlen(e.name);
        record_bytes r;
        r.u32(central_signature);
        r.u16(far ? version64 : version);  // made by: MS-DOS, this version
        r.u16(far ? version64 : version);
        r.u16(flags);
        r.u16(0);
        r.u16(dos_time);
        r.u16(dos_date);
        r.u32(e.crc);
        r.u32(e.size);
        r.u32(e.size);
        r.u16(static_cast<std::uint32_t>(n));
        r.u16(far ? 12 : 0);  // extra field
        r.u16(0);             // comment
        r.u16(0);             // disk
        r.u16(0);             // internal attributes
        r.u32(0);             // external attributes
        r.u32(far ? u32_max : static_cast<std::uint32_t>(e.offset));
        if (!put(reinterpret_cast<const char*>(r.bytes), r.n) || !put(e.name, n)) return false;
        if (far) {
            record_bytes x;
            x.u16(0x0001);  // Zip64: the offset alone
            x.u16(8);
            x.u64(e.offset);
            if (!put(reinterpret_cast<const char*>(x.bytes), x.n)) return false;
        }
    }
    const std::uint64_t central_size = offset_ - central;
    const bool zip64 = central >= u32_max || central_size >= u32_max || count_ >= 0xffff;
    if (zip64) {
        const std::uint64_t at = offset_;
        record_bytes r;
        r.u32(zip64_end_signature);
        r.u64(44);
        r.u16(version64);
        r.u16(version64);
        r.u32(0);
        r.u32(0);
        r.u64(count_);
        r.u64(count_);
        r.u64(central_size);
        r.u64(central);
        r.u32(zip64_locator_signature);
        r.u32(0);
        r.u64(at);
        r.u32(1);
        if (!put(reinterpret_cast<const char*>(r.bytes), r.n)) return false;
    }
    record_bytes r;
    r.u32(end_signature);
    r.u16(0);
    r.u16(0);
    const std::uint32_t count = count_ >= 0xffff ? 0xffff : static_cast<std::uint32_t>(count_);
    r.u16(count);
    r.u16(count);
    r.u32(zip64 ? u32_max : static_cast<std::uint32_t>(central_size));
    r.u32(zip64 ? u32_max : static_cast<std::uint32_t>(central));
    r.u16(0);
    return put(reinterpret_cast<const char*>(r.bytes), r.n);
}
