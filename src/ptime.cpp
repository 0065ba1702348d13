#include "ptime.hpp"

#include "calendar.hpp"
#include "digits.hpp"

char time_stamp[time_stamp_length + 1];

void put_time_stamp(char* out, std::int32_t time) {
    const utc_time t = utc_from_seconds(time);
    digits::put2(out, t.day);
    out[2] = '/';
    digits::put2(out + 3, t.month);
    out[5] = ' ';
    digits::put2(out + 6, t.hour);
    out[8] = ':';
    digits::put2(out + 9, t.minute);
}

const char* ptime(std::int32_t time) {
    put_time_stamp(time_stamp, time);
    time_stamp[time_stamp_length] = '\0';
    return time_stamp;
}
