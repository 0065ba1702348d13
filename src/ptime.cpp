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
    // Shift the count to a non-negative number of seconds since 0000-03-01, a
    // whole number of days earlier than 1970-01-01, so that every signed
    // 32-bit value (1901 to 2038) goes through the same unsigned arithmetic.
    constexpr std::int64_t days_0000_03_01_to_1970 = 719468;
    const auto seconds =
        static_cast<std::uint64_t>(std::int64_t{time} + days_0000_03_01_to_1970 * 86400);
    const auto day = static_cast<std::uint32_t>(seconds / 86400);
    const auto second_of_day = static_cast<std::uint32_t>(seconds % 86400);

    // Days to civil date (Howard Hinnant's algorithm); years start on 1 March
    // so the leap day is the last day of its year.
    const std::uint32_t era = day / 146097;
    const std::uint32_t day_of_era = day - era * 146097;
    const std::uint32_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint32_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint32_t march_month = (5 * day_of_year + 2) / 153;
    const std::uint32_t mday = day_of_year - (153 * march_month + 2) / 5 + 1;
    const std::uint32_t month = march_month < 10 ? march_month + 3 : march_month - 9;

    put2(out, mday);
    out[2] = '/';
    put2(out + 3, month);
    out[5] = ' ';
    put2(out + 6, second_of_day / 3600);
    out[8] = ':';
    put2(out + 9, second_of_day % 3600 / 60);
}

const char* ptime(std::int32_t time) {
    put_time_stamp(time_stamp, time);
    time_stamp[time_stamp_length] = '\0';
    return time_stamp;
}
