// A moment of a signed 32-bit time broken down into its UTC date and clock.
#pragma once

#include <cstdint>

struct utc_time {
    std::uint32_t year, month, day, hour, minute, second;
};

// Counts from 1900-03-01, a whole number of days before 1901-12-13, the
// earliest moment a signed 32-bit time can hold. Between that day and
// 2100-02-28 every fourth year is a leap year, as the Gregorian calendar has
// it there, so the date needs no century rules. Starting the year in March
// puts the leap day at its end.
inline utc_time utc_from_seconds(std::int32_t time) {
    constexpr std::int64_t days_1900_03_01_to_1970 = 25508;
    const auto seconds =
        static_cast<std::uint64_t>(std::int64_t{time} + days_1900_03_01_to_1970 * 86400);
    const auto day = static_cast<std::uint32_t>(seconds / 86400);
    const auto second_of_day = static_cast<std::uint32_t>(seconds % 86400);
    const std::uint32_t minute_of_day = second_of_day / 60;

    const std::uint32_t march_year = (4 * day + 3) / 1461;  // 0 is the year from 1900-03-01
    const std::uint32_t day_of_year = day - 1461 * march_year / 4;  // 0 is 1 March
    const std::uint32_t march_month = (5 * day_of_year + 2) / 153;  // 0 is March
    const std::uint32_t mday = day_of_year - (153 * march_month + 2) / 5 + 1;
    // January and February belong to the next year. Arithmetic, not a branch:
    // on random times a branch here is mispredicted often enough to show.
    const std::uint32_t next_year = march_month >= 10;
    return utc_time{1900 + march_year + next_year, march_month + 3 - 12 * next_year, mday,
                    minute_of_day / 60, minute_of_day % 60, second_of_day % 60};
}
