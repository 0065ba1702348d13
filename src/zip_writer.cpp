#include "zip_writer.hpp"

#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <emmintrin.h>
#include <wmmintrin.h>
#define QUORL_CRC_PCLMUL 1
#endif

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
// Names are UTF-8 (ours are ASCII); with a data descriptor after the entry
// where its sizes cannot be written back into its header.
constexpr std::uint32_t utf8_names = 0x0800;
constexpr std::uint32_t descriptor_follows = 0x0008;
// 1980-01-01 00:00, the earliest time zip holds: the same bytes every run.
constexpr std::uint32_t dos_time = 0, dos_date = 0x0021;
constexpr std::uint32_t version = 20, version64 = 45;
constexpr std::uint32_t u32_max = 0xffffffff;

}  // namespace

#ifdef QUORL_CRC_PCLMUL
namespace {

// 128 bits folded over the distance `k` stands for, onto the next 128.
[[gnu::target("pclmul,sse2")]] inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The CRC of n bytes (64 or more, a multiple of 16) on from the register
// `crc`, folding 64 bytes at a time with carry-less multiplication, where
// the processor has it (Intel's "Fast CRC Computation Using PCLMULQDQ"):
// the same value as the tables give, in a tenth of the instructions.
// The constants are x^(k) mod P for the folding distances, P' and mu for
// the final Barrett reduction, all bit-reflected as zip's CRC is.
[[gnu::target("pclmul,sse2")]] std::uint32_t crc32_folded(std::uint32_t crc, const unsigned char* p,
                                                         std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
    for (; n >= 16; n -= 16, p += 16) x1 = fold(x1, k3k4, load(p));
    // 128 bits to 64, then to 32 with 32 zero bits added, then Barrett.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00));
    __m128i x = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    x = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

const bool has_pclmul = __builtin_cpu_supports("pclmul");

}  // namespace
#endif

std::uint32_t crc32(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    const auto& t = crc_tables;
    crc = ~crc;
#ifdef QUORL_CRC_PCLMUL
    if (n >= 64 && has_pclmul) {
        const std::size_t folded = n & ~std::size_t{15};
        crc = crc32_folded(crc, p, folded);
        p += folded;
        n -= folded;
    }
#endif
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

std::uint32_t zip_writer::flags() const {
    return utf8_names | (sink_.overwrite != nullptr || known_ != nullptr ? 0 : descriptor_follows);
}

bool zip_writer::put(const char* data, std::size_t n) {
    if (failed_) return false;
    if (n != 0 && !sink_.put(data, n)) failed_ = true;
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
    r.u16(flags());
    r.u16(0);  // stored
    r.u16(dos_time);
    r.u16(dos_date);
    // CRC-32 and sizes: known now, or written back by end(), or in the
    // descriptor.
    const bool known = known_ != nullptr && count_ <= known_count_;
    r.u32(known ? known_[count_ - 1].crc : 0);
    r.u32(known ? known_[count_ - 1].size : 0);
    r.u32(known ? known_[count_ - 1].size : 0);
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
    if (known_ != nullptr) {
        // The entry must be what it was known to be, or the zip is wrong.
        if (count_ > known_count_ || known_[count_ - 1].crc != e.crc || known_[count_ - 1].size != e.size)
            failed_ = true;
        return !failed_;
    }
    if (sink_.overwrite != nullptr) {
        // Into the local header itself, so that a reader that reads the
        // entries in turn (not by the central directory) finds each end.
        r.u32(e.crc);
        r.u32(e.size);
        r.u32(e.size);
        if (failed_ || !sink_.overwrite(sink_.to, e.offset + 14, reinterpret_cast<const char*>(r.bytes), r.n))
            failed_ = true;
        return !failed_;
    }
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
        r.u16(flags());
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
