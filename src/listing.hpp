// Streams a directory file's records to a listing.
#pragma once

#include <cstdint>
#include <cstdio>

enum class listing_outcome {
    listed,        // heading, rows and count line written
    not_a_file,    // nothing written: the name is a directory
    read_failed,   // rows up to the failure and the count line written
    write_failed,  // output failed; nothing more was attempted
};

struct listing_result {
    listing_outcome outcome;
    std::uint64_t rows;
    int error;  // errno of the failed read or write
};

// Lists every whole record of `in` (opened for binary reading) on `out`, under
// a heading that shows `name`. A partial record at the end is ignored.
listing_result list_directory(std::FILE* in, std::FILE* out, const char* name);
