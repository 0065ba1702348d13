/*
 * Holds two ways of writing decimals to what std::to_string gives: a one-shot writer for 32-bit
 * and 64-bit numbers, and a counter that steps up by one. Both helpers fill a buffer with '#', let
 * the writer store its digits and keep what lies before the returned end, so an end too near or
 * too far shows as a wrong string. The counter is compared, then stepped together with a plain
 * integer.
 */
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
        // For power 10 this tries 9, 10, 11 and 90. At 10^19 the product wraps modulo 2^64, which
        // does no harm: both sides get the same v.
        for (const std::uint64_t v : {power - 1, power, power + 1, power * 9}) {
            if (v <= std::numeric_limits<std::uint32_t>::max()) {
                const auto u = static_cast<std::uint32_t>(v);
                ASSERT_EQ(ours(u), std::to_string(u));
                if (u <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
                    ASSERT_EQ(ours(static_cast<std::int32_t>(u)), std::to_string(u));
                    // The expected side widens before negating, since minus an unsigned 32-bit
                    // number would wrap to a large positive one.
                    ASSERT_EQ(ours(-static_cast<std::int32_t>(u)), std::to_string(-static_cast<std::int64_t>(u)));
                }
            }
            ASSERT_EQ(ours(v), std::to_string(v));
        }
        // 10^20 does not fit in 64 bits, so the last round, at 10^19, must not multiply again.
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
        // Shifting by 0 to 63 makes short numbers as likely to turn up as long ones; unshifted,
        // nearly all would have 19 or 20 digits.
        const std::uint64_t v = random() >> (random() % 64);  // every length
        ASSERT_EQ(ours(static_cast<std::uint32_t>(v)), std::to_string(static_cast<std::uint32_t>(v)));
        ASSERT_EQ(ours(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))),
                  std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))));
        ASSERT_EQ(ours(v), std::to_string(v));
    }
}

std::string counted(const digits::decimal_count& count) {
    char text[48];
    std::fill(std::begin(text), std::end(text), '#');
    const char* end = count.put(text);
    return std::string(static_cast<const char*>(text), end);
}

// The record numbers of the exports: counting up one at a time from any
// start, across every carry, gives the numbers themselves.
TEST(decimal_count, counts_like_to_string_across_every_carry) {
    digits::decimal_count from_zero;
    for (std::uint64_t n = 0; n < 200000; ++n, from_zero.next()) ASSERT_EQ(counted(from_zero), std::to_string(n));
    std::uint64_t power = 10;
    for (int digits = 2; digits <= 19; ++digits, power *= 10) {
        // Six numbers around each carry: for power 10 these are 7 to 12.
        digits::decimal_count count(power - 3);
        for (std::uint64_t n = power - 3; n < power + 3; ++n, count.next()) ASSERT_EQ(counted(count), std::to_string(n));
    }
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    digits::decimal_count near_max(max - 2);
    // The loop stops on equality because n <= max would hold for every n and never end. Its last
    // step leaves the counter at max, which is compared below without stepping further.
    for (std::uint64_t n = max - 2; n != max; ++n, near_max.next()) ASSERT_EQ(counted(near_max), std::to_string(n));
    EXPECT_EQ(counted(near_max), std::to_string(max));
}

}  // namespace
