// The command line: options first, then the file name; later arguments are
// ignored, unless --each or --summary makes every one of them a file.
#pragma once

#include "charset.hpp"
#include "export_style.hpp"
#include "messages.hpp"
#include "output_format.hpp"

enum class command {
    run,      // write `file` in `format`
    help,     // show help_text
    version,  // show version_text
    usage,    // no file name was given
    refused,  // the command line is refused: `refusal`, about `subject` and `detail`
};

struct options {
    command what = command::usage;
    output_format format = output_format::listing;
    bool utf8 = false;                                          // --utf8: the listing as a person reads it
    const charset::codepage* page = &charset::default_codepage;  // --codepage
    bool guess_page = false;                                    // --codepage auto
    // --names-codepage: the page of names in a ZIP archive without the UTF-8 flag
    // A ZIP's names without the UTF-8 flag: in this page, or nullptr for the
    // page guessed from them (--names-codepage auto, or --codepage auto alone).
    const charset::codepage* names_page = &charset::default_codepage;
    bool guess_only = false;                                    // --guess: the readings, no listing
    bool each = false;     // --each: every argument from file_arg on is a file or a folder of them
    bool summary = false;  // --summary: a line for each file and the totals, no records
    // The CSV's form (--bom, --separator, --escape-formulas) and --raw.
    export_style style;
    const char* output = nullptr;  // -o FILE; nullptr or "-": standard output
    int output_arg = 0;            // where `output` stands in argv
    int output_offset = 0;         // where the name starts in it: --output=FILE, -oFILE
    const char* file = nullptr;     // the file name
    problem refusal = problem::unknown_option;  // why the command line is refused
    const char* subject = "";                   // the option refused, as typed
    const char* detail = "";                    // the value refused, or the option it does not go with
    int file_arg = 0;               // where `file` stands in argv
    int ignored_arg = 0;           // the first argument after the file name; argc if none (or with --each)
};

options parse_options(int argc, char** argv);

extern const char usage_text[];
extern const char help_text[];
extern const char version_text[];
