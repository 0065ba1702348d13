#include "digits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// The decimal text put_decimal writes, cut at the end it returns; the bytes
// it may store past the end are filled with '#', which must not show.
template <typename T>
std::string ours(T v) {
    char text[40];
    std::fill(std::begin(text), std::end(text), '#');
    const char* end = digits::put_decimal(text, v);
    EXPECT_LE(end - text, 20);
    return std::string(static_cast<const char*>(text), end);
}

TEST(put_decimal, matches_to_string_at_every_digit_count_edge) {
    std::uint64_t power = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        for (const std::uint64_t v : {power - 1, power, power + 1, power * 9}) {
            if (v <= std::numeric_limits<std::uint32_t>::max()) {
                const auto u = static_cast<std::uint32_t>(v);
                ASSERT_EQ(ours(u), std::to_string(u));
                if (u <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
                    ASSERT_EQ(ours(static_cast<std::int32_t>(u)), std::to_string(u));
                    ASSERT_EQ(ours(-static_cast<std::int32_t>(u)), std::to_string(-static_cast<std::int64_t>(u)));
                }
            }
            ASSERT_EQ(ours(v), std::to_string(v));
        }
        if (digits < 20) power *= 10;
    }
    EXPECT_EQ(ours(std::numeric_limits<std::uint32_t>::max()), "4294967295");
    EXPECT_EQ(ours(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(ours(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(ours(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(ours(std::uint64_t{4294967296}), "4294967296");
}

TEST(put_decimal, matches_to_string_on_random_numbers) {
    std::mt19937_64 random(20261216);
    for (int n = 0; n < 1000000; ++n) {
        const std::uint64_t v = random() >> (random() % 64);  // every length
        ASSERT_EQ(ours(static_cast<std::uint32_t>(v)), std::to_string(static_cast<std::uint32_t>(v)));
        ASSERT_EQ(ours(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))),
                  std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))));
        ASSERT_EQ(ours(v), std::to_string(v));
    }
}

}  // namespace
