#include "ptime.hpp"

#include <cstring>

#include "digits.hpp"

char time_stamp[time_stamp_length + 1];

namespace {

void put2(char* out, unsigned v) {
    std::memcpy(out, &digits::decimal_pairs[2 * v], 2);
}

}  // namespace

void put_time_stamp(char* out, std::int32_t time) {
    // Count from 1900-03-01, a whole number of days before 1901-12-13, the
    // earliest moment a signed 32-bit time can hold. Between that day and
    // 2100-02-28 every fourth year is a leap year, as the Gregorian calendar
    // has it there, so the date needs no century rules. Starting the year in
    // March puts the leap day at its end.
    constexpr std::int64_t days_1900_03_01_to_1970 = 25508;
    const auto seconds =
        static_cast<std::uint64_t>(std::int64_t{time} + days_1900_03_01_to_1970 * 86400);
    const auto day = static_cast<std::uint32_t>(seconds / 86400);
    const auto minute_of_day = static_cast<std::uint32_t>(seconds % 86400) / 60;

    const std::uint32_t year = (4 * day + 3) / 1461;
    const std::uint32_t day_of_year = day - 1461 * year / 4;  // 0 is 1 March
    const std::uint32_t march_month = (5 * day_of_year + 2) / 153;  // 0 is March
    const std::uint32_t mday = day_of_year - (153 * march_month + 2) / 5 + 1;
    const std::uint32_t month = march_month < 10 ? march_month + 3 : march_month - 9;

    put2(out, mday);
    out[2] = '/';
    put2(out + 3, month);
    out[5] = ' ';
    put2(out + 6, minute_of_day / 60);
    out[8] = ':';
    put2(out + 9, minute_of_day % 60);
}

const char* ptime(std::int32_t time) {
    put_time_stamp(time_stamp, time);
    time_stamp[time_stamp_length] = '\0';
    return time_stamp;
}
