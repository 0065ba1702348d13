#include "ptime_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct time_case {
    std::int32_t time;
    const char* text;
};

class ptime_text : public testing::TestWithParam<time_case> {};

TEST_P(ptime_text, is_day_month_hour_minute_in_utc) {
    EXPECT_STREQ(ptime(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    known_moments, ptime_text,
    testing::Values(
        time_case{0, "01/01 00:00"}, time_case{59, "01/01 00:00"},  // seconds dropped
        time_case{86399, "01/01 23:59"}, time_case{86400, "02/01 00:00"},
        time_case{68169600, "29/02 00:00"},  // 1972, the first leap day in range
        time_case{68256000, "01/03 00:00"},
        time_case{951782400, "29/02 00:00"},  // 2000: divisible by 400, a leap year
        time_case{951825600, "29/02 12:00"},
        time_case{951868800, "01/03 00:00"},
        time_case{978307199, "31/12 23:59"},  // 2000 had 366 days
        time_case{std::numeric_limits<std::int32_t>::max(), "19/01 03:14"},
        time_case{-1, "31/12 23:59"},
        time_case{-86400, "31/12 00:00"},
        time_case{-86401, "30/12 23:59"},
        time_case{-2147472000, "14/12 00:00"},  // 1901-12-14 00:00:00
        time_case{std::numeric_limits<std::int32_t>::min(), "13/12 20:45"}),
    [](const testing::TestParamInfo<time_case>& moment) {
        const std::int64_t seconds = moment.param.time;
        return (seconds < 0 ? "minus_" : "") + std::to_string(seconds < 0 ? -seconds : seconds);
    });

// The date and clock an independent calendar (the standard library's) gives
// for t.
struct reference_moment {
    int year;
    unsigned month, day;
    int hour, minute, second;
};

reference_moment reference(std::int64_t t) {
    using namespace std::chrono;
    const sys_seconds moment{seconds{t}};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{moment - day};
    return {int{date.year()}, unsigned{date.month()}, unsigned{date.day()},
            static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count())};
}

std::string reference_text(std::int64_t t) {
    const reference_moment m = reference(t);
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u %02d:%02d", m.day, m.month, m.hour, m.minute);
    return text;
}

std::string our_text(std::int64_t t) {
    char text[time_stamp_length];
    put_time_stamp(text, static_cast<std::int32_t>(t));
    return std::string(text, sizeof text);
}

// Every minute of the whole signed 32-bit range. The reference date is worked
// out once a day; the clock part comes from a table of the day's minutes.
TEST(ptime_calendar, matches_reference_every_minute_of_the_range) {
    constexpr std::int64_t first = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t last = std::numeric_limits<std::int32_t>::max();
    static char clocks[1440][6];
    for (int minute = 0; minute < 1440; ++minute)
        std::snprintf(clocks[minute], sizeof clocks[minute], "%02d:%02d", minute / 60, minute % 60);

    std::int64_t mismatches = 0;
    std::int64_t day_start = first - ((first % 86400) + 86400) % 86400;
    std::string day_text = reference_text(day_start).substr(0, 6);
    for (std::int64_t t = first; t <= last; t += 60) {
        if (t >= day_start + 86400) {
            day_start += 86400;
            day_text = reference_text(day_start).substr(0, 6);
        }
        const char* clock = clocks[(t - day_start) / 60];
        char got[time_stamp_length];
        put_time_stamp(got, static_cast<std::int32_t>(t));
        if ((std::memcmp(got, day_text.data(), 6) != 0 || std::memcmp(got + 6, clock, 5) != 0) &&
            ++mismatches <= 5) {
            ADD_FAILURE() << "time " << t << ": got " << std::string(got, sizeof got)
                          << ", expected " << day_text << clock;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every second of the hour either side of each new year and of the start and
// end of each 29 February (or of 1 March where there is none).
TEST(ptime_calendar, matches_reference_every_second_around_leap_days_and_year_ends) {
    using namespace std::chrono;
    constexpr std::int64_t first = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t last = std::numeric_limits<std::int32_t>::max();
    int boundaries = 0;
    for (int y = 1901; y <= 2038; ++y) {
        const sys_days days_of_year[] = {year{y} / January / 1, sys_days{year{y} / February / 28} + days{1},
                                         year{y} / March / 1};
        for (const sys_days day : days_of_year) {
            const std::int64_t centre = sys_seconds{day}.time_since_epoch().count();
            if (centre - 3600 < first || centre + 3600 > last) continue;
            for (std::int64_t t = centre - 3600; t < centre + 3600; ++t)
                ASSERT_EQ(our_text(t), reference_text(t)) << "time " << t;
            ++boundaries;
        }
    }
    EXPECT_EQ(boundaries, 3 * 136 + 1);  // 1902 to 2037 whole, and 2038 begun
}

// The exports' ISO 8601 text against the standard library's calendar: the
// year and the seconds, which the listing's text leaves out, at a step that
// visits every second of the minute and every day of the range's years.
TEST(iso_time, matches_reference_across_the_range) {
    auto reference_iso = [](std::int64_t t) {
        const reference_moment m = reference(t);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", m.year, m.month, m.day, m.hour,
                      m.minute, m.second);
        return std::string(text);
    };
    auto ours = [](std::int64_t t) {
        char text[iso_time_length];
        put_iso_time(text, static_cast<std::int32_t>(t));
        return std::string(text, sizeof text);
    };
    constexpr std::int64_t first = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t last = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(ours(first), "1901-12-13T20:45:52Z");
    EXPECT_EQ(ours(last), "2038-01-19T03:14:07Z");
    EXPECT_EQ(ours(951825600), "2000-02-29T12:00:00Z");
    EXPECT_EQ(ours(-1), "1969-12-31T23:59:59Z");
    for (std::int64_t t = first; t <= last; t += 4999) ASSERT_EQ(ours(t), reference_iso(t)) << "time " << t;
}

}  // namespace
