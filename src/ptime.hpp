// Time stamp text: "dd/mm hh:mm" of a record's time, in UTC.
#pragma once

#include <cstdint>

inline constexpr int time_stamp_length = 11;

// Holds the text of the last ptime call, NUL-terminated.
extern char time_stamp[time_stamp_length + 1];

// Writes the 11 characters (no NUL) for `time` seconds since 1970-01-01
// 00:00:00 UTC, proleptic Gregorian calendar, seconds dropped.
void put_time_stamp(char* out, std::int32_t time);

// Fills time_stamp and returns it; the text is valid until the next call.
const char* ptime(std::int32_t time);
