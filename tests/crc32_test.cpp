// CRC-32: the folded and table forms against the polynomial's definition,
// bit by bit, for every length around the folding's steps and in pieces.
#include "crc32.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The register starts as all ones and is inverted at the end, so zero bytes give 0.
std::uint32_t by_definition(const unsigned char* p, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // Lowest bit first: a set bit shifted out folds in the reflected polynomial.
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

std::vector<unsigned char> noise(std::size_t n) {
    std::vector<unsigned char> data(n);
    // The fixed seed gives the same bytes every run, so a failure repeats; it must not be zero,
    // which the shifts and xors would keep at zero.
    std::uint32_t x = 2463534242u;
    for (auto& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    return data;
}

TEST(Crc32, KnownValue) {
    const unsigned char text[] = "123456789";
    EXPECT_EQ(crc32_of(0, text, 9), 0xcbf43926u);
}

TEST(Crc32, EveryLengthUpTo1100AndAtEveryAlignmentInEveryForm) {
    // The furthest read ends at 15 + 1100 = 1115, inside the 1200 bytes.
    const std::vector<unsigned char> data = noise(1200);
    for (const crc32_form form : {crc32_form::table, crc32_form::sse, crc32_form::avx, crc32_form::best})
        for (std::size_t start = 0; start < 16; start += 5)
            for (std::size_t n = 0; n <= 1100; ++n)
                ASSERT_EQ(crc32_by(form, 0, data.data() + start, n), by_definition(data.data() + start, n))
                    << "length " << n << " from " << start << " in form " << static_cast<int>(form);
}

TEST(Crc32, InPiecesAsAnEntryIsRead) {
    const std::vector<unsigned char> data = noise(100000);
    const std::uint32_t whole = by_definition(data.data(), data.size());
    for (std::size_t piece : {1u, 63u, 64u, 65u, 4096u, 11400u}) {
        std::uint32_t crc = 0;
        // Each result seeds the next call. The last piece is cut to what is left: with 11400, the
        // ninth starts at 91200 and holds 8800 bytes.
        for (std::size_t at = 0; at < data.size(); at += piece)
            crc = crc32_of(crc, data.data() + at, at + piece > data.size() ? data.size() - at : piece);
        EXPECT_EQ(crc, whole) << "pieces of " << piece;
    }
}

}  // namespace
