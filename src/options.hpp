// The command line: options first, then the file name; later arguments are
// ignored.
#pragma once

#include "stream.hpp"

enum class command {
    run,         // write `file` in `format`
    help,        // show help_text
    version,     // show version_text
    usage,       // no file name was given
    bad_option,  // `file` is an option quorl does not know
};

struct options {
    command what;
    output_format format;
    bool utf8;         // --utf8: the listing's text as UTF-8 wherever it goes
    const char* file;  // the file name, or the unknown option
    int file_arg;      // where `file` stands in argv
};

options parse_options(int argc, char** argv);

extern const char usage_text[];
extern const char help_text[];
extern const char version_text[];
