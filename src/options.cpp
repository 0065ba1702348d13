/*
 * Holds the fixed usage, help and version texts and turns the command line into one options value.
 * parse_options walks argv from the left until the first argument that is no option, then checks
 * the options against each other, since they may come in any order. option_value recognises an
 * option with a value in both its spellings and moves the shared index past a value of its own. A
 * wrong argument ends parsing at once through refuse, which records the problem and its words in
 * the result; nothing is printed here.
 */
#include "options.hpp"

#include <cstring>

const char usage_text[] = "usage: quorl <filename.dir>\n";

// Written by hand beside parse_options: an option or a CSV separator added there has to be added
// here too.
const char help_text[] =
    "usage: quorl [--utf8] [--codepage PAGE] [--json | --csv] [-o FILE] <filename.dir>\n"
    "       quorl --xlsx [--codepage PAGE] [--raw] [--each] -o FILE <file.dir>...\n"
    "       quorl --guess [--json] [-o FILE] <filename.dir>\n"
    "       quorl --each [OPTION]... <file.dir or folder>...\n"
    "       quorl --summary [--json | --csv | --xlsx] [OPTION]... <file.dir or folder>...\n"
    "List a directory file of 114-byte records: a heading, one row per record\n"
    "and a count. With - as the file name, read standard input.\n"
    "\n"
    "  --utf8              the listing as a terminal shows it, in UTF-8, also\n"
    "                      into a file or a pipe\n"
    "  --codepage PAGE     read names and titles in code page PAGE (default 437):\n"
    "                      437, 737, 775, 850, 852, 855, 857, 858, 860, 861,\n"
    "                      862, 863, 865, 866, 869, 1125 or MIK; auto: guess\n"
    "                      it from the text and say which\n"
    "  --guess             show the code pages that read the text differently,\n"
    "                      best first, each with its fit (nats a letter pair:\n"
    "                      lower fits better) and a title as it reads it\n"
    "  --json              every field of every record as JSON Lines, in UTF-8\n"
    "  --csv               every field of every record as CSV, in UTF-8\n"
    "  --xlsx              every field of every record as a workbook (never\n"
    "                      to a terminal): text as text, numbers as numbers,\n"
    "                      the time as a date; with --each a Files sheet\n"
    "  --bom               CSV: a UTF-8 byte order mark first, for Excel\n"
    "  --separator SEP     CSV: SEP between fields: , ; | or tab\n"
    "  --escape-formulas   CSV: a ' before text starting with = + - @ tab or CR\n"
    "  --raw               JSON, CSV, xlsx: each whole record in hexadecimal,\n"
    "                      last\n"
    "  --each              every argument is a file, or a folder whose .dir files\n"
    "                      (folders within too) are taken in name order: each\n"
    "                      listed in turn; JSON and CSV lines start with the\n"
    "                      file, codepage and guess fields\n"
    "                      ZIP archives and ISO 9660 images (known by their\n"
    "                      content) too, as folders: the file field is the\n"
    "                      path through them, as AREAS.ZIP/AREA1/FILES.DIR\n"
    "  --names-codepage PAGE  names in a ZIP archive that carry no UTF-8 flag\n"
    "                      read in code page PAGE (default 437), or auto:\n"
    "                      guessed from them, as --codepage auto alone does\n"
    "  --summary           for each file its records, first and last date and\n"
    "                      code page, then the totals; every argument a file;\n"
    "                      with --json, --csv or --xlsx a table of each file's\n"
    "                      facts (--xlsx: the Files sheet alone)\n"
    "  -o, --output FILE   write FILE whole or not at all; - is standard output\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "  --                  end the options: the next argument is the file name\n"
    "\n"
    "Exit status: 0 listed; 255 no file name, an unknown option, or a failed\n"
    "read, write or close; 254 the file cannot be opened. With --each, that of\n"
    "the first file not listed.\n";

// Adjacent string literals are joined at compile time, so QUORL_VERSION must expand to a quoted
// string.
const char version_text[] = "quorl " QUORL_VERSION "\n";

namespace {

// The value of option `name` at argv[i]: "--name=VALUE", or "--name" and
// the next argument (i moves past it); nullptr when argv[i] is not this
// option. `missing` is set when the option has no value.
const char* option_value(const char* name, int argc, char** argv, int& i, bool& missing) {
    // The comparison covers the first n characters, so a match so far is a prefix; the character
    // after it decides.
    const std::size_t n = std::strlen(name);
    const char* arg = argv[i];
    if (std::strncmp(arg, name, n) != 0) return nullptr;
    // The value may be empty here: "--codepage=" gives a pointer to the terminating zero, not
    // nullptr, and the caller has to judge it.
    if (arg[n] == '=') return arg + n + 1;
    // A longer word that merely starts with the name, as "--codepages" does with "--codepage", is
    // not this option.
    if (arg[n] != '\0') return nullptr;
    if (i + 1 >= argc) {
        missing = true;
        // Anything but nullptr will do: it makes the caller's else-if branch run, where `missing`
        // is tested before the value is used. With nullptr the argument would fall through to the
        // unknown options.
        return arg;
    }
    // The index is left on the value, and the caller's loop steps beyond it. The value is taken
    // whatever it looks like, so "-o -" works, and "--codepage --json" takes "--json" as the page.
    return argv[++i];
}

// The command line refused: `p` told of `subject` and `detail`, as typed.
options& refuse(options& o, problem p, const char* subject = "", const char* detail = "") {
    // The settings read so far stay in `o`. Returning `o` lets a caller refuse and leave in one
    // statement.
    o.what = command::refused;
    o.refusal = p;
    o.subject = subject;
    o.detail = detail;
    return o;
}

}  // namespace

options parse_options(int argc, char** argv) {
    options o;
    // Kept by name, so that a refusal after the loop can say which option had no CSV to shape.
    const char* csv_option = nullptr;  // the last option given that shapes CSV
    // The first two record that the option was typed, which the page does not tell: --codepage
    // auto puts default_codepage in o.page. The third tells a names page left null for guessing
    // from one that was not found.
    bool page_given = false, names_given = false, names_guessed = false;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        // An empty argument counts as a file name too. The break leaves `i` on the name, where the
        // code after the loop expects it.
        if (arg[0] != '-' || std::strcmp(arg, "-") == 0) break;  // the file name
        bool missing = false;
        if (std::strcmp(arg, "--") == 0) {
            // The break skips the loop's own increment, so "--" is stepped over here; if it came
            // last, `i` equals argc and there is no file name.
            ++i;
            break;
        }
        if (std::strcmp(arg, "--json") == 0) {
            // The three formats share one field, so the last one given wins: "--json --csv"
            // exports CSV.
            o.format = output_format::json;
        } else if (std::strcmp(arg, "--csv") == 0) {
            o.format = output_format::csv;
        } else if (std::strcmp(arg, "--xlsx") == 0) {
            o.format = output_format::xlsx;
        } else if (std::strcmp(arg, "--utf8") == 0) {
            o.utf8 = true;
        } else if (std::strcmp(arg, "--bom") == 0) {
            o.style.bom = true;
            csv_option = arg;
        } else if (std::strcmp(arg, "--escape-formulas") == 0) {
            o.style.escape_formulas = true;
            csv_option = arg;
        } else if (std::strcmp(arg, "--raw") == 0) {
            // Not noted in csv_option, because JSON and xlsx take --raw as well; it has its own
            // check after the loop.
            o.style.raw = true;
        } else if (const char* sep = option_value("--separator", argc, argv, i, missing)) {
            // When the value is missing, `sep` is the option itself and must not be read as a
            // separator.
            const char* given = missing ? nullptr : sep;
            if (given != nullptr && std::strcmp(given, "tab") == 0) given = "\t";
            // The length is tested before strchr, which would find the terminating zero of an
            // empty value in the list and accept it.
            if (given == nullptr || std::strlen(given) != 1 || std::strchr(",;|\t", given[0]) == nullptr) {
                return missing ? refuse(o, problem::value_missing, "--separator")
                               : refuse(o, problem::separator_unknown, "", sep);
            }
            o.style.separator = given[0];
            // The bare name, since `arg` may carry the value, as in "--separator=;".
            csv_option = "--separator";
        } else if (std::strcmp(arg, "--guess") == 0) {
            o.guess_only = true;
        } else if (std::strcmp(arg, "--each") == 0) {
            o.each = true;
        } else if (std::strcmp(arg, "--summary") == 0) {
            o.summary = true;
        } else if (const char* out = std::strncmp(arg, "-o", 2) == 0 && arg[2] != '\0' ? arg + 2  // -oFILE
                                     : std::strcmp(arg, "-o") == 0 ? option_value("-o", argc, argv, i, missing)
                                                                   : option_value("--output", argc, argv, i, missing)) {
            // An empty name ("--output=") names no file: refused before
            // anything is read, in the option's words as typed.
            if (missing || *out == '\0') {
                return refuse(o, problem::value_missing, missing ? arg : "--output");
            }
            o.output = out;
            // option_value may have moved `i`, so this is the argument that holds the name, not
            // always the one that holds the option.
            o.output_arg = i;
            // Where the name starts within that argument: 2 for "-oFILE", 9 for "--output=FILE", 0
            // when it is an argument of its own.
            o.output_offset = out == argv[i] ? 0 : static_cast<int>(out - argv[i]);
        } else if (const char* page = option_value("--codepage", argc, argv, i, missing)) {
            page_given = true;
            // Set anew each time, so in "--codepage auto --codepage 866" the later page turns
            // guessing off again.
            o.guess_page = !missing && charset::same_letters(page, "auto");
            // With auto the default page stands in, so that null is left to mean a missing or
            // unknown page, refused below.
            o.page = missing ? nullptr : o.guess_page ? &charset::default_codepage : charset::find_codepage(page);
            if (o.page == nullptr) {
                return missing ? refuse(o, problem::codepage_missing) : refuse(o, problem::codepage_unknown, "", page);
            }
        } else if (const char* names = option_value("--names-codepage", argc, argv, i, missing)) {
            names_given = true;
            names_guessed = !missing && charset::same_letters(names, "auto");
            // Null after this branch means the names' page is to be guessed; the check below
            // refuses the other ways to null.
            o.names_page = missing || names_guessed ? nullptr : charset::find_codepage(names);
            if (o.names_page == nullptr && !names_guessed) {
                return refuse(o, problem::names_codepage_missing, "", missing ? "" : names);
            }
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Help and version return at once: later arguments are not looked at and the checks
            // after the loop are skipped, but a wrong option before them has already been refused.
            o.what = command::help;
            return o;
        } else if (std::strcmp(arg, "--version") == 0) {
            o.what = command::version;
            return o;
        } else {
            // Options without a value are compared whole, so "--json=x" ends here as well.
            return refuse(o, problem::unknown_option, arg);
        }
    }
    // --guess lists nothing and reads in every page: what shapes a listing
    // or an export would be lost without a word.
    if (o.guess_only) {
        // The first conflict in this order is the one told: "--guess --csv --bom" names --csv,
        // while "--guess --bom" reaches csv_option. --json passes, as --guess has a JSON form.
        const char* refused = o.format == output_format::csv    ? "--csv"
                              : o.format == output_format::xlsx ? "--xlsx"
                              : page_given                      ? "--codepage"
                              : o.style.raw                     ? "--raw"
                                                                : csv_option;
        if (refused != nullptr) return refuse(o, problem::not_with_guess, refused);
    }
    // The CSV's form and --raw shape an export; alone they would be lost.
    if (csv_option != nullptr && o.format != output_format::csv) return refuse(o, problem::needs_export, csv_option);
    // Any export will do for --raw, where the options in csv_option need CSV itself: "--json
    // --raw" passes, "--json --bom" is refused.
    if (o.style.raw && o.format == output_format::listing) return refuse(o, problem::needs_export, "--raw");
    // The summary is a table of its own, with no records in it: as text, or
    // with --json, --csv or --xlsx as the per-file table.
    if (o.summary && (o.guess_only || o.style.raw))
        return refuse(o, problem::not_with, "--summary", o.guess_only ? "--guess" : "--raw");
    // A summary of what is given is a summary of all of it.
    if (o.summary) o.each = true;
    // --codepage auto guesses the names' page too, unless it is given.
    if (o.guess_page && !names_given) o.names_page = nullptr;
    // With no argument left, `what`, `file` and `file_arg` keep the values they began with.
    if (i < argc) {
        o.what = command::run;
        o.file = argv[i];
        o.file_arg = i;
    }
    // The first argument after the file name, or argc when nothing is ignored. In "quorl a.dir
    // --json", argc is 3 and `i` is 1, so this is 2: an option after the name is not parsed. With
    // --each the arguments after the first name are files too, so none is ignored; o.each must
    // therefore be settled, --summary included, before this line.
    o.ignored_arg = i + 1 < argc && !o.each ? i + 1 : argc;
    return o;
}
