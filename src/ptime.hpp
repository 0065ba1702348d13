// The texts of a record's time: the listing's "dd/mm hh:mm" and the exports'
// ISO 8601, both in UTC.
#pragma once

#include <cstdint>

#include "calendar.hpp"
#include "digits.hpp"

inline constexpr int time_stamp_length = 11;

// Writes the 11 characters (no NUL) for `time` seconds since 1970-01-01
// 00:00:00 UTC, proleptic Gregorian calendar, seconds dropped.
void put_time_stamp(char* out, std::int32_t time);

// The moment in ISO 8601, UTC, to the second: "2000-02-29T12:00:00Z".
inline constexpr int iso_time_length = 20;

// Writes the 20 characters (no NUL) of `time` in ISO 8601 at out. Inline:
// both exports call it for every record.
inline void put_iso_time(char* out, std::int32_t time) {
    const utc_time t = utc_from_seconds(time);
    digits::put2(out, t.year / 100);
    digits::put2(out + 2, t.year % 100);
    out[4] = '-';
    digits::put2(out + 5, t.month);
    out[7] = '-';
    digits::put2(out + 8, t.day);
    out[10] = 'T';
    digits::put2(out + 11, t.hour);
    out[13] = ':';
    digits::put2(out + 14, t.minute);
    out[16] = ':';
    digits::put2(out + 17, t.second);
    out[19] = 'Z';
}
