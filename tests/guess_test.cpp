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
        const std::size_t at[] = {from_at, to_at, title_at}, span[] = {from_bytes, to_bytes, title_bytes};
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
    // 0x80 up; of those it tells the letters the rival reads otherwise.
    EXPECT_GT(g.letters, 0u);
    EXPECT_LT(g.letters, 1024u + 100);
}

TEST(Guess, TheSampleHoldsAtMost192RecordsWithTextBeyondAscii) {
    // One é a record among English words: the sample is full at the 192nd
    // such record, records all in ASCII passing by uncounted.
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 400; ++r)
        rows.push_back(r % 2 == 0 ? std::vector<std::string>{"SYSOP", "ALL", "Caf\x82 menu for the week"}
                                  : std::vector<std::string>{"SYSOP", "ALL", "Minutes"});
    const auto data = records(rows);
    charset::text_sample sample;
    charset::start_sample(sample);
    const std::size_t before_last = 2 * (charset::guess_most_sampled - 1);
    EXPECT_FALSE(charset::sample_records(sample, data.data(), before_last));
    EXPECT_FALSE(charset::sample_enough(sample));
    EXPECT_TRUE(charset::sample_records(sample, data.data() + before_last * dir_entry_bytes, 2));
    EXPECT_TRUE(charset::sample_enough(sample));
    const auto g = charset::guess_from_sample(sample);
    ASSERT_NE(g.page, nullptr);
    EXPECT_TRUE(g.sure);
    EXPECT_EQ(g.letters, charset::guess_most_sampled);
}

// The same records with every byte after each field's first NUL cleared.
std::vector<unsigned char> cleared(std::vector<unsigned char> data) {
    for (std::size_t r = 0; r + dir_entry_bytes <= data.size(); r += dir_entry_bytes) {
        const std::size_t at[] = {from_at, to_at, title_at}, span[] = {from_bytes, to_bytes, title_bytes};
        for (std::size_t f = 0; f < 3; ++f) {
            unsigned char* field = data.data() + r + at[f];
            const auto nul = std::find(field, field + span[f], 0);
            std::fill(nul, field + span[f], 0);
        }
    }
    return data;
}

struct guessed {
    charset::page_guess guess;
    charset::page_ranking ranking;
    std::vector<std::string> samples;
};

guessed guess_and_rank(const std::vector<unsigned char>& data) {
    guessed g;
    charset::text_sample sample;
    charset::start_sample(sample);
    charset::sample_records(sample, data.data(), data.size() / dir_entry_bytes);
    g.guess = charset::guess_from_sample(sample, &g.ranking);
    for (std::size_t i = 0; i < g.ranking.count; ++i)
        g.samples.emplace_back(reinterpret_cast<const char*>(g.ranking.readings[i].sample), g.ranking.readings[i].sample_length);
    return g;
}

// Programs of the time wrote records from buffers they never cleared: after
// a field's NUL lie the leftovers of a longer earlier text, or any bytes.
TEST(Guess, LeftoversAfterTheNulChangeNothing) {
    // "Привет мир" and "Ёлка" in 866, then many short titles over leftovers.
    const std::string cyrillic = "\x8f\xe0\xa8\xa2\xa5\xe2 \xac\xa8\xe0", yolka = "\xf0\xab\xaa\xa0";
    std::mt19937 random(11);
    for (const std::size_t native : {std::size_t{1}, std::size_t{20}}) {
        for (const std::size_t filler : {std::size_t{1025}, std::size_t{1100}, std::size_t{3000}}) {
            std::vector<std::vector<std::string>> texts;
            for (std::size_t i = 0; i < native; ++i) texts.push_back({"SYSOP", "ALL", i % 2 ? cyrillic : yolka});
            for (std::size_t i = 0; i < filler; ++i) {
                std::string junk(40, '\0');
                for (auto& c : junk) c = static_cast<char>(random() | 0x80);
                texts.push_back({std::string("BOB\0\xc9\xcd", 6), "ALL", std::string("HELLO\0", 6) + junk.substr(6)});
            }
            const auto data = records(texts);
            const guessed left = guess_and_rank(data), clean = guess_and_rank(cleared(data));
            ASSERT_NE(left.guess.page, nullptr);
            EXPECT_STREQ(left.guess.page->name, "866");
            EXPECT_EQ(left.guess.page, clean.guess.page);
            EXPECT_EQ(left.guess.sure, clean.guess.sure);
            EXPECT_EQ(left.guess.letters, clean.guess.letters);
            ASSERT_EQ(left.ranking.count, clean.ranking.count);
            for (std::size_t i = 0; i < left.ranking.count; ++i)
                EXPECT_EQ(left.ranking.readings[i].fit_thousandths, clean.ranking.readings[i].fit_thousandths);
            EXPECT_EQ(left.samples, clean.samples);
        }
    }
}

// More records with text from 0x80 up than the sample keeps: it stops at
// text enough, and the guess with readings agrees with the one without.
TEST(Guess, ManyRecordsWithOneByteEachStayInBounds) {
    std::vector<std::vector<std::string>> texts;
    for (unsigned i = 0; i < 3000; ++i) texts.push_back({"A", "B", std::string("x") + static_cast<char>(0x80 + i % 128)});
    const auto data = records(texts);
    const guessed ranked = guess_and_rank(data);
    const auto plain = guess(data);
    EXPECT_EQ(plain.page, ranked.guess.page);
    EXPECT_EQ(plain.sure, ranked.guess.sure);
    EXPECT_EQ(plain.other, ranked.guess.other);
}

// The readings side by side are the guess's: the page it names first, an
// unsure guess's rival second, and each sample a field that reading shows
// otherwise than the best one.
TEST(Guess, ReadingsAgreeWithTheGuess) {
    // Russian, then Ukrainian in 1125: "Сергей", "Відомі".
    const auto data = records({{"SYSOP", "ALL", "\x91\xa5\xe0\xa3\xa5\xa9"},
                               {"SYSOP", "ALL", "\x82\xf6\xa4\xae\xac\xf6"}});
    const guessed g = guess_and_rank(data);
    ASSERT_NE(g.guess.page, nullptr);
    ASSERT_GE(g.ranking.count, 2u);
    EXPECT_EQ(g.ranking.readings[0].pages[0], g.guess.page);
    if (!g.guess.sure) {
        EXPECT_EQ(g.ranking.readings[1].pages[0], g.guess.other);
    }
    // 866 and 1125 differ on the Ukrainian title alone: both lines show it.
    EXPECT_EQ(g.samples[0], "\x82\xf6\xa4\xae\xac\xf6");
    EXPECT_EQ(g.samples[1], "\x82\xf6\xa4\xae\xac\xf6");
}

}  // namespace
