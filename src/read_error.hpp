// quorl's own reasons a read failed, beside errno's (which are positive):
// what an archive's entry can be found to be once it is read. Their words
// are error_text's (messages.hpp).
#pragma once

enum : int {
    error_crc = -2,       // the bytes read do not give the CRC-32 the archive holds
    error_size = -3,      // more or fewer bytes than the archive says
    error_damaged = -4,   // compressed data that does not inflate
};
