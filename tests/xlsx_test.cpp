// The zip container's CRC-32 and the workbook in memory, as the page makes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "memory_sink.hpp"
#include "platform.hpp"
#include "xlsx.hpp"
#include "zip_writer.hpp"

namespace {

// The CRC bit by bit, as the standard defines it.
std::uint32_t crc_by_bits(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xffffffff;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

TEST(crc32, every_length_and_split_agrees_with_the_definition) {
    std::vector<unsigned char> data(5000);
    std::uint32_t x = 12345;
    for (auto& b : data) b = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 16);
    EXPECT_EQ(crc32(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xcbf43926u);
    for (std::size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 200u, 1000u, 4999u, 5000u}) {
        for (std::size_t start : {0u, 1u, 3u}) {
            if (start + n > data.size()) continue;
            const unsigned char* p = data.data() + start;
            EXPECT_EQ(crc32(0, p, n), crc_by_bits(p, n)) << n << " from " << start;
            // In two pieces, as the writer's flushes give them.
            EXPECT_EQ(crc32(crc32(0, p, n / 3), p + n / 3, n - n / 3), crc_by_bits(p, n)) << n;
        }
    }
}

TEST(xlsx_book, the_page_gets_in_memory_what_the_command_line_writes) {
    // Two records of one file, with the page's own sink and with a file's.
    std::vector<unsigned char> records(2 * 114 + 16, 0);
    records[0] = 7;
    records[114 + 8] = '=';
    records[114 + 9] = '1';
    std::string in_memory, in_file;
    for (std::string* out : {&in_memory, &in_file}) {
        memory_sink m;
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        auto to_file = [](void* context, const char* data, std::size_t n) {
            return std::fwrite(data, 1, n, static_cast<std::FILE*>(context)) == n;
        };
        // A file of quorl's own, as -o FILE's: written over in place.
        auto over_file = [](void* context, std::uint64_t offset, const char* data, std::size_t n) {
            return write_at(static_cast<std::FILE*>(context), data, n, offset);
        };
        xlsx_book book(out == &in_memory ? to_memory(m) : sink{to_file, f, over_file}, true, false);
        book.set_file("a.dir", 5, "437", "given");
        file_summary s;
        ASSERT_TRUE(book.add_records(records.data(), 2, 0, charset::default_codepage, s));
        file_row row;
        row.name = "a.dir";
        row.name_length = 5;
        row.records = s.records;
        ASSERT_TRUE(book.add_file(row));
        ASSERT_TRUE(book.close());
        if (out == &in_memory) {
            in_memory = m.bytes;
        } else {
            std::rewind(f);
            char chunk[4096];
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) != 0;) in_file.append(chunk, got);
        }
        std::fclose(f);
    }
    EXPECT_EQ(in_memory, in_file);
    EXPECT_EQ(in_memory.substr(0, 4), "PK\x03\x04");
    EXPECT_NE(in_memory.find("<t>=1</t>"), std::string::npos);
}

}  // namespace
