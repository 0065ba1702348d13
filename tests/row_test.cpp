/*
 * Checks the fast row formatter against printf, and the decoder that feeds it against bytes laid
 * down by hand. Each formatter test builds a raw record, decodes it and compares fast_row with
 * printf_row on the same entry. The records go from extreme numbers over uniform fills, through a
 * NUL at each position, to random bytes. The record offsets are written out here as numbers, so a
 * change of the layout must be made in these tests too.
 */
#include "listing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dir_entry.hpp"
#include "printf_row.hpp"

namespace {

using bytes = std::vector<unsigned char>;

std::string fast_row(const dir_entry& e) {
    // The buffer has row_room bytes, while the finished row is held to row_max; '#' marks whatever
    // the formatter did not write.
    char text[row_room];
    std::memset(text, '#', sizeof text);
    const char* end = format_row(text, e);
    EXPECT_LE(static_cast<std::size_t>(end - text), row_max);
    return std::string(static_cast<const char*>(text), end);
}

// Shifts the value rather than copying its memory, so the bytes come out the same on any host:
// 0x1a becomes 1a 00 00 00. The record must hold four bytes from at.
void put_le32(bytes& record, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) record[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

bytes record_of(std::uint32_t file_no, std::int32_t size, std::int32_t time, unsigned char fill) {
    bytes record(dir_entry_bytes, fill);
    put_le32(record, 0, file_no);
    put_le32(record, 4, static_cast<std::uint32_t>(size));
    put_le32(record, 108, static_cast<std::uint32_t>(time));
    return record;
}

TEST(dir_entry, decodes_numbers_least_significant_byte_first) {
    bytes record(dir_entry_bytes, 0);
    const unsigned char file_no[] = {0x01, 0x00, 0x00, 0x80};
    const unsigned char size[] = {0xfb, 0xff, 0xff, 0xff};
    const unsigned char time[] = {0xc0, 0x27, 0x09, 0x00};  // 600,000
    std::memcpy(&record[0], file_no, 4);
    std::memcpy(&record[4], size, 4);
    std::memcpy(&record[108], time, 4);
    std::memcpy(&record[8], "title", 5);
    std::memcpy(&record[48], "from", 4);
    std::memcpy(&record[68], "to", 2);
    const dir_entry e = decode_dir_entry(record.data());
    EXPECT_EQ(e.file_no, 0x80000001u);
    EXPECT_EQ(e.size, -5);
    EXPECT_EQ(e.time, 600000);
    EXPECT_STREQ(e.title, "title");
    EXPECT_STREQ(e.from, "from");
    EXPECT_STREQ(e.to, "to");
}

TEST(format_row, matches_printf_on_extremes) {
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    // Chosen around the six-character size column: -99999 and 999999 just fill it, while -1000000
    // and 1000000 must widen the row instead of being cut.
    const std::int32_t numbers[] = {min, min + 1, -1000000, -99999, -10000, -1, 0, 1, 9, 10, 99,
                                    100, 99999, 100000, 999999, 1000000, max - 1, max};
    // With 0x00 the strings are empty; with the other fills no field has a NUL, so only the
    // column's own limit ends the text.
    const unsigned char fills[] = {0x00, 0xff, 0x80, 0x20, 0x0a, 0x1a, 'x'};
    for (const unsigned char fill : fills) {
        for (const std::int32_t a : numbers) {
            for (const std::int32_t b : numbers) {
                // The xor gives the time stamp a spread of values without a third loop: equal a
                // and b give 0, min and max give -1.
                const bytes record = record_of(static_cast<std::uint32_t>(a), b, a ^ b, fill);
                const dir_entry e = decode_dir_entry(record.data());
                ASSERT_EQ(fast_row(e), printf_row(e)) << "fill " << int{fill} << ", " << a << ", " << b;
            }
        }
    }
}

TEST(format_row, matches_printf_for_every_string_length_and_nul_position) {
    for (std::size_t nul = 0; nul <= 40; ++nul) {
        bytes record = record_of(0x1a, -5, 0, 'A');
        // Neighbouring bytes differ, running from '!' to 'z', so text copied from the wrong place
        // or too far cannot look right by chance.
        for (std::size_t i = 0; i < 100; ++i) record[8 + i] = static_cast<unsigned char>('!' + i % 90);
        // Each field takes the NUL only while it lies inside: from 20 on the 20-byte from field
        // has none, and at 40 no field has one.
        if (nul < 40) record[8 + nul] = 0;   // title
        if (nul < 20) record[48 + nul] = 0;  // from
        if (nul < 40) record[68 + nul] = 0;  // to
        const dir_entry e = decode_dir_entry(record.data());
        ASSERT_EQ(fast_row(e), printf_row(e)) << "NUL at " << nul;
    }
}

TEST(format_row, matches_printf_on_random_records) {
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    // Positions past a field's end plant nothing: 40 to 45 for title and to, 20 to 45 for from.
    std::uniform_int_distribution<int> position(0, 45);
    for (int n = 0; n < 200000; ++n) {
        bytes record(dir_entry_bytes);
        for (auto& b : record) b = static_cast<unsigned char>(byte(random));
        // Most strings get a NUL somewhere, some none at all.
        const int title_nul = position(random), from_nul = position(random), to_nul = position(random);
        if (title_nul < 40) record[8 + static_cast<std::size_t>(title_nul)] = 0;
        if (from_nul < 20) record[48 + static_cast<std::size_t>(from_nul)] = 0;
        if (to_nul < 40) record[68 + static_cast<std::size_t>(to_nul)] = 0;
        const dir_entry e = decode_dir_entry(record.data());
        ASSERT_EQ(fast_row(e), printf_row(e)) << "record " << n;
    }
}

}  // namespace
