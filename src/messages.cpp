/*
 * Builds the wording quorl shows: messages, refusals, reasons, and the texts of its browser page.
 * The put_ functions write at `out` and return the end of what they wrote, so calls nest and the
 * innermost one writes first. None takes a size, so the caller must provide room for the fixed
 * words and for every name passed in. A caller that needs a C string puts the NUL at the returned
 * end itself, as quorl_main does with its prompt. The other functions choose a reason as a C
 * string, to be used as the `detail` or `reason` of a longer message.
 */
#include "messages.hpp"

#include <cerrno>
#include <cstring>

#include "charset.hpp"
#include "digits.hpp"
#include "put_text.hpp"
#include "read_error.hpp"

namespace {

char* put_number(char* out, std::uint64_t n) { return digits::put_decimal(out, n); }

// Gives the page's name and then its purpose in parentheses; the guess messages and the list of
// readings share it, so a page is described the same way in each.
char* put_page(char* out, const charset::codepage& page) {
    return put_text(put_text(put_text(put_text(out, page.name), " ("), page.purpose), ")");
}

}  // namespace

// Writes nothing and returns `out` unchanged when no page was guessed, so a caller can tell an
// absent message by its zero length. `name` is the file as the message shows it, while
// `guess_name` goes inside the command the reader is invited to type.
char* put_guess_message(char* out, const char* name, const charset::page_guess& guess, const char* guess_name) {
    if (guess.page == nullptr) return out;
    out = put_text(put_text(put_text(out, "quorl: '"), name), "': code page ");
    out = put_text(put_page(out, *guess.page), ", guessed from ");
    out = put_text(put_number(out, guess.letters), guess.letters == 1 ? " letter" : " letters");
    // A runner-up page is set only when the choice is close, and then the advice to name the page
    // is added. Without one, the line ends after the count of letters.
    if (guess.other != nullptr) {
        out = put_text(put_text(put_text(out, "; "), guess.other->name),
                  " reads differently and fits nearly as well: give --codepage to be sure");
        // With a null `guess_name` the message keeps the advice about --codepage but offers no
        // --guess command.
        if (guess_name != nullptr)
            out = put_text(put_text(put_text(out, ", or see them side by side: quorl --guess '"), guess_name), "'");
    }
    return put_text(out, "\n");
}

// The counterpart of put_guess_message for names rather than record text: it points to
// --names-codepage and offers no --guess command. A guess without a page again writes nothing.
char* put_names_guess_message(char* out, const char* name, const charset::page_guess& guess) {
    if (guess.page == nullptr) return out;
    out = put_text(put_text(put_text(out, "quorl: '"), name), "': names in code page ");
    out = put_text(put_page(out, *guess.page), ", guessed from ");
    out = put_text(put_number(out, guess.letters), guess.letters == 1 ? " letter" : " letters");
    if (guess.other != nullptr)
        out = put_text(put_text(put_text(out, "; "), guess.other->name),
                       " reads differently and fits nearly as well: give --names-codepage to be sure");
    return put_text(out, "\n");
}

// `bytes` is what remains after the last whole record. Zero has no wording of its own and would
// read "0 bytes that are not a whole record", so call this only when something is left over.
char* put_partial_message(char* out, const char* name, std::size_t bytes) {
    out = put_text(put_text(put_text(out, "quorl: '"), name), "' ends in ");
    // A file cut short in a copy must not pass for a whole one.
    if (bytes == 1) return put_text(out, "1 byte that is not a whole record; it was not listed\n");
    return put_text(put_number(out, bytes), " bytes that are not a whole record; they were not listed\n");
}

// The nesting runs inside out: prefix, name, record number, explanation, page name, then the
// advice. The record number is written as given, without grouping its digits.
char* put_unseen_message(char* out, const char* name, std::uint64_t record, const charset::codepage& page) {
    out = put_text(put_text(put_text(put_number(put_text(put_text(put_text(out, "quorl: '"), name), "': record "), record),
                      " holds text beyond ASCII that the guess did not see; it was read as code page "),
                  page.name),
              ": give --codepage to be sure\n");
    return out;
}

// Unlike the messages around it, this has no "quorl: " in front.
char* put_ascii_only(char* out, const char* name) {
    return put_text(put_text(put_text(out, "'"), name), "' holds no text beyond ASCII: every code page reads it alike\n");
}

char* put_readings_heading(char* out, const char* name) {
    return put_text(put_text(put_text(out, "Code pages that read '"), name),
               "' differently, best first (fit: nats a letter pair in the language read; lower fits better)\n");
}

// Works in whole numbers only, so the digits do not depend on floating-point rounding or the
// locale. `decimals` outside 1 to 3 is brought to the nearer end.
char* put_fit(char* out, const charset::page_reading& reading) {
    // As "2.8", or "2.84" where two figures would look the same otherwise.
    const unsigned decimals = reading.decimals < 1 ? 1 : reading.decimals > 3 ? 3 : reading.decimals;
    // `unit` is how many thousandths one step of the last shown digit is worth: 100 for one
    // decimal, 10 for two, 1 for three.
    const std::uint32_t unit = decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
    // Rounds to the nearest step, halves upward, before the number is split, so that a carry
    // reaches the whole part: 2960 with one decimal gives (2960 + 50) / 100 = 30, written "3.0".
    const std::uint32_t shown = (reading.fit_thousandths + unit / 2) / unit;
    // `whole` is how many steps make 1, so it must change together with `unit`: their product is
    // 1000 for each choice of decimals.
    const std::uint32_t whole = decimals == 1 ? 10 : decimals == 2 ? 100 : 1000;
    out = put_number(out, shown / whole);
    *out++ = '.';
    // Takes one digit per place from the left, which keeps zeros just after the point: 2050 with
    // two decimals gives 205, then 205 / 10 % 10 = 0 and 205 % 10 = 5, so "2.05". Printing the
    // remainder 5 as a number would lose that zero.
    for (std::uint32_t place = whole / 10; place != 0; place /= 10) *out++ = static_cast<char>('0' + shown / place % 10);
    return out;
}

// One reading can stand for several pages, which are listed together after one fit. The line is
// left open after the colon, with no line end, for the caller to add the text as these pages read
// it.
char* put_reading(char* out, const charset::page_reading& reading, bool sure) {
    out = put_fit(put_text(out, "  "), reading);
    out = put_text(out, "  ");
    // The separator is written before each page but the first, so none trails after the last.
    for (std::size_t i = 0; i < reading.count; ++i) out = put_page(i == 0 ? out : put_text(out, ", "), *reading.pages[i]);
    return put_text(out, sure ? " (sure): " : ": ");
}

// Returns a pointer into `line` itself, 7 characters on when the prefix is there, so the result
// lives only as long as `line`. A line shorter than the prefix is fine: strncmp stops at its NUL.
const char* without_quorl(const char* line) { return std::strncmp(line, "quorl: ", 7) == 0 ? line + 7 : line; }

// Which of `subject` and `detail` is read depends on the case: workbook_to_terminal reads neither,
// codepage_unknown only `detail`, cannot_open both. A new problem needs a case here, and one in
// skip_reason too if it makes an entry be skipped.
char* put_problem(char* out, problem p, const char* subject, const char* detail) {
    out = put_text(out, "quorl: ");
    switch (p) {
    // These four differ only in the verb; `subject` is the file and `detail` the reason, such as
    // the words from error_text or write_reason.
    case problem::cannot_open:
    case problem::cannot_read:
    case problem::cannot_close:
    case problem::cannot_write: {
        const char* verb = p == problem::cannot_open   ? "cannot open '"
                           : p == problem::cannot_read  ? "cannot read '"
                           : p == problem::cannot_close ? "cannot close '"
                                                        : "cannot write '";
        out = put_text(put_text(put_text(put_text(out, verb), subject), "': "), detail);
        break;
    }
    case problem::cannot_write_output:
        out = put_text(put_text(out, "cannot write output: "), detail);
        break;
    case problem::output_is_input:
        out = put_text(put_text(put_text(out, "'"), subject), "' is the input file; it was left as it is");
        break;
    case problem::output_unknown:
        out = put_text(put_text(put_text(put_text(put_text(out, "cannot tell whether '"), subject), "' is the input file: "), detail),
                  "; it was left as it is");
        break;
    case problem::workbook_to_terminal:
        out = put_text(out, "a workbook is not for a terminal: write it with -o FILE, or send it to a file");
        break;
    case problem::stdout_is_input:
        out = put_text(put_text(put_text(out, "standard output is the input file '"), subject), "'; nothing was written");
        break;
    case problem::stderr_is_input:
        out = put_text(put_text(put_text(out, "standard error is the input file '"), subject), "'; nothing was written");
        break;
    case problem::not_regular:
        out = put_text(put_text(put_text(out, "'"), subject), "': not a regular file: skipped");
        break;
    case problem::unknown_option:
        out = put_text(put_text(put_text(out, "unknown option '"), subject), "'; see 'quorl --help'");
        break;
    case problem::codepage_missing:
        out = put_text(put_text(out, "--codepage needs a code page: auto, "), charset::codepage_list);
        break;
    case problem::codepage_unknown:
        out = put_text(put_text(put_text(put_text(out, "unknown code page '"), detail), "'; quorl reads auto, "), charset::codepage_list);
        break;
    // `subject` is the option as typed out in full. It is compared with --separator because that
    // option takes a character, and each other one that comes here is told it needs a file name.
    case problem::value_missing:
        out = put_text(put_text(out, subject), std::strcmp(subject, "--separator") == 0 ? " needs , ; | or tab"
                                                                              : " needs a file name");
        break;
    case problem::separator_unknown:
        out = put_text(put_text(put_text(out, "unknown separator '"), detail), "'; quorl takes , ; | or tab");
        break;
    case problem::not_with_guess:
        out = put_text(put_text(out, subject), " does not go with --guess: it lists nothing and reads no code page");
        break;
    case problem::needs_export:
        out = put_text(put_text(out, subject), std::strcmp(subject, "--raw") == 0 ? " goes with --json or --csv"
                                                                        : " goes with --csv");
        break;
    case problem::not_with:
        out = put_text(put_text(put_text(out, subject), " does not go with "), detail);
        break;
    case problem::not_utf8_name:
        out = put_text(put_text(put_text(out, "the name '"), subject),
                  "' is not UTF-8: in the file field each byte of it that is not is U+FFFD and its two hex digits");
        break;
    case problem::no_files:
        out = put_text(put_text(put_text(out, "'"), subject), "' holds no directory file (no name ending in .dir)");
        break;
    case problem::needs_each:
        out = put_text(put_text(put_text(out, "'"), subject),
                       "' is an archive or a disc image: list the directory files in it with --each");
        break;
    case problem::entry_encrypted:
        out = put_text(put_text(put_text(out, "'"), subject), "' is encrypted: skipped");
        break;
    case problem::entry_method:
        out = put_text(put_text(put_text(put_text(put_text(out, "'"), subject), "' is compressed by method "), detail),
                       ", which quorl does not read: skipped");
        break;
    // The limits are part of the words, here and again in skip_reason, as are the depth of 8 and
    // the count of 1000 in the cases below. Changing a limit where it is checked means changing
    // both texts.
    case problem::entry_bomb:
        out = put_text(put_text(put_text(put_text(put_text(out, "'"), subject), "' says it inflates to "), detail),
                       " bytes, more than 1000 times its compressed size or past 4 GiB: not inflated, skipped");
        break;
    case problem::entry_no_zlib:
        out = put_text(put_text(put_text(out, "'"), subject), "' is deflated, and this quorl was built without zlib: skipped");
        break;
    case problem::entry_damaged:
        out = put_text(put_text(put_text(out, "'"), subject),
                       "' is not where the archive's directory says (the archive is damaged or cut off): skipped");
        break;
    case problem::too_deep:
        out = put_text(put_text(put_text(out, "'"), subject), "' is an archive within more than 8 others: not opened");
        break;
    // `detail` completes the sentence after "is damaged: ", which is how the phrases of flaw_text
    // are worded.
    case problem::archive_damaged:
        out = put_text(put_text(put_text(put_text(put_text(out, "'"), subject), "' is damaged: "), detail),
                       "; what could be read of it was listed");
        break;
    case problem::image_loop:
        out = put_text(put_text(put_text(out, "'"), subject), "' is a folder met before in the image (a loop): not walked again");
        break;
    case problem::entry_overlaps:
        out = put_text(put_text(put_text(out, "'"), subject),
                       "' shares its bytes with another entry (the archive is damaged or made to mislead): skipped");
        break;
    case problem::too_many_inner:
        out = put_text(put_text(put_text(out, "'"), subject), "' is an archive past the 1000th within one archive: not opened");
        break;
    case problem::names_codepage_missing:
        // `detail` is read before anything else here, so it must not be null even when no page was
        // given: an empty string then leaves out the first half. With "xyz" the line begins
        // "unknown code page 'xyz' for names; " and goes on to list the pages.
        if (*detail != '\0') out = put_text(put_text(put_text(out, "unknown code page '"), detail), "' for names; ");
        out = put_text(put_text(out, "--names-codepage needs a code page or auto: "), charset::codepage_list);
        break;
    }
    // The line end is added once for all cases, which is why they break rather than return.
    return put_text(out, "\n");
}

// The switch has no default, so a compiler can warn when a new flaw lacks its words; the empty
// string after it is for a value no case lists.
const char* flaw_text(archive_flaw flaw) {
    switch (flaw) {
    case archive_flaw::directory_cut:
        return "its directory is cut off";
    case archive_flaw::directory_bad:
        return "its directory holds a damaged entry";
    case archive_flaw::no_room:
        return "there was no room in memory for its directory";
    case archive_flaw::image_bad:
        return "a folder's records are not as ISO 9660 gives them";
    }
    return "";
}

// Takes either one of the reader's own codes or an errno value, so those codes must stay distinct
// from the errno values of the system. The words of strerror may be overwritten by its next call,
// so put them in a message before asking for another.
const char* error_text(int error) {
    switch (error) {
    case error_crc:
        return "its CRC-32 is not the one the archive holds (the data is damaged)";
    case error_size:
        return "its size is not the one the archive holds (the data is damaged or cut off)";
    case error_damaged:
        return "its compressed data is damaged";
    default:
        return std::strerror(error);
    }
}

// Shorter forms of the put_problem texts, without the name, made to follow "skipped: " in
// put_file_error. A problem that is not listed gives an empty string, which would leave that
// message with no reason after the colon.
const char* skip_reason(problem p) {
    switch (p) {
    case problem::entry_encrypted:
        return "encrypted";
    case problem::entry_method:
        return "compressed by a method quorl does not read";
    case problem::entry_bomb:
        return "more than 1000 times its compressed size or past 4 GiB: not inflated";
    case problem::entry_no_zlib:
        return "deflated, and this quorl was built without zlib";
    case problem::entry_damaged:
        return "not where the archive's directory says";
    case problem::too_deep:
        return "an archive within more than 8 others";
    case problem::entry_overlaps:
        return "shares its bytes with another entry";
    case problem::too_many_inner:
        return "an archive past the 1000th within one archive";
    default:
        return "";
    }
}

// `reason` is not read for not_regular, whose words are complete. Whatever is neither that,
// skipped nor cannot_open is worded as a failed read.
char* put_file_error(char* out, file_error what, const char* reason) {
    if (what == file_error::not_regular) return put_text(out, "not a regular file: skipped");
    if (what == file_error::skipped) return put_text(put_text(out, "skipped: "), reason);
    return put_text(put_text(out, what == file_error::cannot_open ? "cannot open: " : "cannot read: "), reason);
}

// `lacking` counts the files left out and should be at least 1: zero would read "the 0 files".
char* put_written_without(char* out, const char* name, std::uint64_t lacking) {
    out = put_text(put_text(put_text(out, "quorl: '"), name), "' was written without ");
    if (lacking == 1) return put_text(out, "the file that could not be read\n");
    return put_text(put_number(put_text(out, "the "), lacking), " files that could not be read\n");
}

char* put_does_not_exist(char* out, const char* name) {
    return put_text(put_text(put_text(out, "File <"), name), "> does not exist.\n");
}

char* put_press_any_key(char* out) { return put_text(out, "Press any key to close this window.\n"); }

// Opens a line that quorl_command completes with put_ignored_one for each argument and
// put_line_end once, giving "quorl: ignored after the file name: 'b' 'c'".
char* put_ignored_start(char* out) { return put_text(out, "quorl: ignored after the file name:"); }

char* put_ignored_one(char* out, const char* shown) { return put_text(put_text(put_text(out, " '"), shown), "'"); }

char* put_line_end(char* out) { return put_text(out, "\n"); }

// On Windows two errors get words that suit a file being written; the rest, and every error
// elsewhere, use strerror, whose text should be used before its next call.
const char* write_reason(int error) {
#ifdef _WIN32
    if (error == EBUSY) return "In use by another program";
    if (error == EINVAL) return "Invalid file name";
#endif
    return std::strerror(error);
}

// The guess told as full sentences, with no program prefix, file name or command-line option, for
// a reader who picks a page from the readings shown below it. No guessed page again means nothing
// written.
char* put_guess_words(char* out, const charset::page_guess& guess) {
    if (guess.page == nullptr) return out;
    out = put_text(put_page(put_text(out, "Read as code page "), *guess.page), ", guessed from ");
    out = put_text(put_number(out, guess.letters), guess.letters == 1 ? " letter." : " letters.");
    if (guess.other != nullptr)
        out = put_text(put_text(put_text(out, " Code page "), guess.other->name),
                  " reads it differently and fits nearly as well: pick the reading that looks right below.");
    return put_text(out, "\n");
}

char* put_partial_words(char* out, std::size_t bytes) {
    if (bytes == 1) return put_text(out, "The file ends in 1 byte that is not a whole record; it is not listed.\n");
    return put_text(put_number(put_text(out, "The file ends in "), bytes),
               " bytes that are not a whole record; they are not listed.\n");
}

// The first three texts end their line, while drop_here and no_match do not, so a caller that
// joins texts must know which it asked for.
char* put_page_words(char* out, page_words what, const char* subject) {
    switch (what) {
    case page_words::no_memory:
        return put_text(put_text(put_text(out, "'"), subject),
                   "' does not fit in the memory this browser gives the page; closing other tabs may make room.\n");
    case page_words::too_large:
        return put_text(put_text(put_text(out, "'"), subject), "' is too large for a browser page: at most 2 GB.\n");
    case page_words::others_dropped:
        return put_text(put_text(put_text(out, "One file at a time: "), subject), " not opened.\n");
    case page_words::drop_here:
        return put_text(out, "Drop a directory file here, or choose one above.");
    case page_words::no_match:
        return put_text(put_text(put_text(out, "No records hold '"), subject), "'.");
    }
    return out;
}

namespace {

// A count as people read it: 1,000,000.
char* put_grouped(char* out, std::uint64_t n) {
    // A 64-bit number has at most 20 digits. They are made here first because the place of the
    // commas depends on how many there are.
    char digits_[24];
    const char* end = digits::put_decimal(digits_, n);
    const std::size_t count = static_cast<std::size_t>(end - digits_);
    for (std::size_t i = 0; i < count; ++i) {
        // A comma goes where a multiple of three digits remains: 1234567 has 7, so commas fall
        // before i = 1 and i = 4, giving "1,234,567". Leaving out i = 0 keeps "123" from becoming
        // ",123".
        if (i != 0 && (count - i) % 3 == 0) *out++ = ',';
        *out++ = digits_[i];
    }
    return out;
}

char* put_records_count(char* out, std::uint64_t n) {
    return put_text(put_grouped(out, n), n == 1 ? " record" : " records");
}

}  // namespace

// The meaning of `a` and `b` changes with the case: bytes and records for saved, records kept and
// all records for kept, the record asked for and the number of records for goto_none. Cases that
// need neither ignore them.
char* put_page_news(char* out, page_news what, const char* subject, std::uint64_t a, std::uint64_t b) {
    switch (what) {
    case page_news::no_file:
        return put_text(out, "No file open.");
    case page_news::reading:
        return put_text(out, "(reading...)");
    case page_news::listing_reading:
        return put_text(out, "  reading...\n");
    case page_news::making_view:
        return put_text(out, "Sorting and filtering...");
    case page_news::save_waits:
        return put_text(out, "The save starts once the records are ready...");
    case page_news::saving:
        return put_text(put_text(put_text(out, "Saving '"), subject), "'...");
    case page_news::saved:
    case page_news::saved_listing:
        out = put_text(put_text(put_text(out, "Saved '"), subject), "': ");
        out = put_text(put_grouped(out, a), a == 1 ? " byte, " : " bytes, ");
        out = put_records_count(out, b);
        // The count in `b` is told the same way for both cases; this note explains to someone with
        // a filter set why the saved listing holds more records than are on view.
        if (what == page_news::saved_listing)
            out = put_text(out, ", the whole listing: the filter keeps records for JSON Lines and CSV");
        return put_text(out, ".");
    case page_news::records:
        return put_records_count(out, a);
    case page_news::kept:
        // The noun follows the total, not the part kept: "1 of 1,000 records".
        return put_records_count(put_text(put_grouped(out, a), " of "), b);
    case page_news::auto_guess:
        return put_text(out, "auto: guess from the text");
    case page_news::readings_heading:
        return put_text(out, "How the close code pages read it; fit: how usual its letter pairs are in that page, "
                        "lower is better. Click one to read the file so.");
    case page_news::in_use:
        return put_text(out, "in use");
    case page_news::alike:
        return put_text(out, "(reads this sample alike)");
    case page_news::goto_absent:
        return put_text(put_text(put_grouped(put_text(out, "Record "), a), " is not among the records shown"), ".");
    case page_news::goto_none:
        // An empty file has no last record, and without this `b - 1` would wrap around to the
        // largest 64-bit number. With a = 50 and b = 42 the text is "There is no record 50: the
        // file has records 0 to 41."
        if (b == 0) return put_text(out, "The file has no records.");
        return put_text(put_grouped(put_text(put_grouped(put_text(out, "There is no record "), a), ": the file has records 0 to "),
                               b - 1),
                   ".");
    case page_news::goto_done:
        return put_text(put_text(put_text(put_grouped(put_text(out, "Record "), a), ", "), subject), " UTC.");
    case page_news::grouped:
        return put_grouped(out, a);
    case page_news::read_failed:
        return put_text(put_records_count(put_text(put_text(put_text(out, "'"), subject),
                                         "' could not be read to its end: it changed or became unreadable after it "
                                         "was chosen. What was read is shown: "),
                                     a),
                   ".\n");
    case page_news::save_stopped:
        return put_text(put_text(put_text(out, "The save of '"), subject), "' stopped when another file was opened; nothing was saved.");
    case page_news::save_failed:
        return put_text(put_text(put_text(out, "'"), subject), "' was not saved; the browser said:");
    case page_news::save_cannot:
        return put_text(put_text(put_text(out, "The save of '"), subject), "' did not start: the file was not read.");
    case page_news::save_no_room:
        return put_text(put_text(put_text(out, "'"), subject), "' was not saved: the page had no room in memory to make it.");
    // The number comes as text in `subject`, not in `a`, so one too large for 64 bits can still be
    // shown back. It must be bare digits, since a comma already in it would be counted as a digit.
    case page_news::goto_beyond: {
        if (b == 0) return put_text(out, "The file has no records.");
        // The digits as typed, grouped in threes as every count is.
        out = put_text(out, "There is no record ");
        const std::size_t length = std::strlen(subject);
        for (std::size_t i = 0; i < length; ++i) {
            // The same rule as in put_grouped: "12345" has 5 digits, so the one comma falls before
            // i = 2, giving "12,345".
            if (i > 0 && (length - i) % 3 == 0) *out++ = ',';
            *out++ = subject[i];
        }
        return put_text(put_grouped(put_text(out, ": the file has records 0 to "), b - 1), ".");
    }
    case page_news::goto_not_number:
        return put_text(out, "Type a record's number, such as 42 or 1,000.");
    case page_news::match_at:
        return put_text(put_grouped(put_text(put_grouped(put_text(out, "Match "), a), " of "), b), ".");
    }
    return out;
}

// As in put_page_news, `subject`, `a` and `b` are read only by the cases that show them. Some
// texts end their line, some are labels, and in_file stops after ": " for the caller to go on.
char* put_archive_news(char* out, archive_news what, const char* subject, std::uint64_t a, std::uint64_t b) {
    switch (what) {
    case archive_news::no_files:
        return put_text(put_text(put_text(out, "'"), subject), "' holds no directory file (no name ending in .dir).\n");
    case archive_news::files:
        // Records and files take their singular separately, so "1 record in 2 files." and "5
        // records in 1 file." both come out right.
        return put_text(put_text(put_grouped(put_text(put_records_count(out, a), " in "), b), b == 1 ? " file" : " files"), ".");
    case archive_news::only_file:
        return put_text(put_text(put_text(out, "Only the records of '"), subject), "' are shown.");
    case archive_news::chart_caption:
        return put_text(out, "Records by year, all files");
    case archive_news::no_dates:
        return put_text(out, "No records.");
    case archive_news::archive_name:
        return put_text(out, "archive");
    case archive_news::cannot_read:
        return put_text(put_text(put_text(out, "'"), subject), "' could not be read; it is left out.\n");
    case archive_news::too_large:
        return put_text(put_text(put_text(out, "'"), subject), "' is too large for a browser page (at most 2 GB); it is left out.\n");
    case archive_news::in_file:
        return put_text(put_text(put_text(out, "In '"), subject), "': ");
    case archive_news::years_before:
        return put_text(out, "before 1970");
    case archive_news::years_after:
        return put_text(out, "after 2037");
    case archive_news::summary_reading:
        return put_text(out, "Reading the files...");
    }
    return out;
}
