#include "options.hpp"

#include <cstring>

const char usage_text[] = "usage: quorl <filename.dir>\n";

const char help_text[] =
    "usage: quorl [--utf8] [--json | --csv] <filename.dir>\n"
    "List a directory file of 114-byte records: a heading, one row per record\n"
    "and a count. With - as the file name, read standard input.\n"
    "\n"
    "  --utf8       the listing's names and titles in UTF-8, read as code page\n"
    "               437, also into a file or a pipe\n"
    "  --json       every field of every record as JSON Lines, text in UTF-8\n"
    "  --csv        every field of every record as CSV, text in UTF-8\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           end the options: the next argument is the file name\n"
    "\n"
    "Exit status: 0 listed; 255 no file name, an unknown option, or a failed\n"
    "read, write or close; 254 the file cannot be opened.\n";

const char version_text[] = "quorl " QUORL_VERSION "\n";

options parse_options(int argc, char** argv) {
    options o{command::usage, output_format::listing, false, nullptr, 0};
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || std::strcmp(arg, "-") == 0) break;  // the file name
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(arg, "--json") == 0) {
            o.format = output_format::json;
        } else if (std::strcmp(arg, "--csv") == 0) {
            o.format = output_format::csv;
        } else if (std::strcmp(arg, "--utf8") == 0) {
            o.utf8 = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            o.what = command::help;
            return o;
        } else if (std::strcmp(arg, "--version") == 0) {
            o.what = command::version;
            return o;
        } else {
            o.what = command::bad_option;
            o.file = arg;
            o.file_arg = i;
            return o;
        }
    }
    if (i < argc) {
        o.what = command::run;
        o.file = argv[i];
        o.file_arg = i;
    }
    return o;
}
