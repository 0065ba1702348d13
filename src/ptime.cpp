/*
 * Breaks seconds into UTC fields and writes each at a fixed offset.
 */
#include "ptime.hpp"

#include "calendar.hpp"
#include "digits.hpp"

void put_time_stamp(char* out, std::int32_t time) {
    const utc_time t = utc_from_seconds(time);
    digits::put2(out, t.day);
    out[2] = '/';
    digits::put2(out + 3, t.month);
    out[5] = ' ';
    digits::put2(out + 6, t.hour);
    out[8] = ':';
    // Fills out[9] and out[10], ending the 11 characters.
    digits::put2(out + 9, t.minute);
}
