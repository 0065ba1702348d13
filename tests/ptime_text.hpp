// ptime: a record's time stamp as a C string in one static buffer,
// time_stamp, for the tests that hand it to printf as the listing's
// reference. The tool writes the same text straight into its rows.
#pragma once

#include <cstdint>

#include "ptime.hpp"

// Holds the text of the last ptime call, NUL-terminated.
inline char time_stamp[time_stamp_length + 1];

// Fills time_stamp and returns it; the text is valid until the next call.
inline const char* ptime(std::int32_t time) {
    put_time_stamp(time_stamp, time);
    time_stamp[time_stamp_length] = '\0';
    return time_stamp;
}
