// The code-page guess on small texts: what it rests on, which of the pages
// that read a text alike it names, and when it is unsure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dir_entry.hpp"
#include "guess.hpp"

namespace {

// Records with the given From, To and Title bytes (each as long as its
// field at most), the rest NUL.
std::vector<unsigned char> records(const std::vector<std::vector<std::string>>& texts) {
    std::vector<unsigned char> data(texts.size() * dir_entry_bytes);
    for (std::size_t r = 0; r < texts.size(); ++r) {
        unsigned char* record = data.data() + r * dir_entry_bytes;
        const std::size_t at[] = {48, 68, 8}, span[] = {from_bytes, to_bytes, title_bytes};
        for (std::size_t f = 0; f < 3; ++f)
            std::memcpy(record + at[f], texts[r][f].data(), std::min(texts[r][f].size(), span[f]));
    }
    return data;
}

charset::page_guess guess(const std::vector<unsigned char>& data) {
    return charset::guess_codepage(data.data(), data.size() / dir_entry_bytes);
}

TEST(Guess, AsciiTextNamesNoPage) {
    const auto g = guess(records({{"SYSOP", "ALL", "Minutes of the March meeting"}, {"", "", ""}}));
    EXPECT_EQ(g.page, nullptr);
    EXPECT_EQ(g.letters, 0u);
    EXPECT_TRUE(g.sure);
    EXPECT_EQ(guess({}).page, nullptr);
}

TEST(Guess, RussianIn866AndIn855) {
    // "Иванов", "Петрова", "Протокол собрания" in 866 and in 855.
    const auto in866 = records({{"\x88\xa2\xa0\xad\xae\xa2", "\x8f\xa5\xe2\xe0\xae\xa2\xa0",
                                 "\x8f\xe0\xae\xe2\xae\xaa\xae\xab \xe1\xae\xa1\xe0\xa0\xad\xa8\xef"}});
    auto g = guess(in866);
    ASSERT_NE(g.page, nullptr);
    EXPECT_STREQ(g.page->name, "866");
    EXPECT_EQ(g.letters, 29u);
    const auto in855 = records({{"\xb8\xeb\xa0\xd4\xd6\xeb", "\xdd\xa8\xe5\xe1\xd6\xeb\xa0",
                                 "\xdd\xe1\xd6\xe5\xd6\xc6\xd6\xd0 \xe3\xd6\xa2\xe1\xa0\xd4\xb7\xde"}});
    g = guess(in855);
    ASSERT_NE(g.page, nullptr);
    EXPECT_STREQ(g.page->name, "855");
}

TEST(Guess, OnlyTextBeforeTheFirstNulCounts) {
    // Behind each NUL and in the two unused bytes: bytes that are no text.
    auto data = records({{std::string("Ab\0\xff\xfe", 5), std::string("\0\x80\x81", 3), "Hello"}});
    data[112] = 0xC9;
    data[113] = 0xBB;
    const auto g = guess(data);
    EXPECT_EQ(g.page, nullptr);
    EXPECT_EQ(g.letters, 0u);
}

TEST(Guess, PagesThatReadTheTextAlikeGiveTheFirst) {
    // German umlauts are the same bytes in 437, 850 and 858.
    const auto g = guess(records({{"J\x81rgen", "Alle", "Pr\x81" "fungsergebnisse f\x81r M\x84rz"},
                                  {"Bj\x94rn", "G\x81nther", "\x9a" "bersicht der \x8e" "nderungen"}}));
    ASSERT_NE(g.page, nullptr);
    EXPECT_STREQ(g.page->name, "437");
    EXPECT_TRUE(g.sure);
    EXPECT_EQ(g.other, nullptr);
}

TEST(Guess, RandomBytesAreUnsureAndNameAnotherPage) {
    std::mt19937 random(7);
    std::vector<unsigned char> data(50 * dir_entry_bytes);
    for (auto& b : data) b = static_cast<unsigned char>(random());
    const auto g = guess(data);
    ASSERT_NE(g.page, nullptr);
    EXPECT_FALSE(g.sure);
    ASSERT_NE(g.other, nullptr);
    EXPECT_NE(g.other, g.page);
    // The guess rests on the first records, up to about 1,024 bytes from
    // 0x80 up; of those it tells the ones the page reads as letters.
    EXPECT_GT(g.letters, 256u);
    EXPECT_LT(g.letters, 1024u + 100);
}

}  // namespace
