// Lines quorl tells on standard error that more than the command line
// shows (the page in the browser tells them too).
#pragma once

#include <cstddef>
#include <cstdint>

#include "guess.hpp"

// What went wrong in a run, each told in one line on standard error by
// put_problem: `subject` is the name or option it is about (as it may be
// shown), `detail` the reason or the value refused.
enum class problem {
    cannot_open,         // 'subject': detail
    cannot_read,         // 'subject': detail
    cannot_close,        // 'subject': detail
    cannot_write,        // 'subject' (the output file): detail
    cannot_write_output, // standard output: detail
    output_is_input,     // -o 'subject' is the input file
    output_unknown,      // whether -o 'subject' is the input cannot be told: detail
    stdout_is_input,     // standard output is the input file 'subject'
    stderr_is_input,     // standard error (-o names it) is the input file 'subject'
    not_regular,         // 'subject', found in a folder, is no regular file: skipped
    unknown_option,      // subject
    codepage_missing,    // --codepage without a page
    codepage_unknown,    // detail: the page refused
    value_missing,       // option subject without its value
    separator_unknown,   // detail: the separator refused
    needs_export,        // option subject without the export it shapes
    not_with_guess,      // option subject given with --guess, which cannot honour it
    not_with,            // option subject does not go with option detail
    not_utf8_name,       // the export's file field holds 'subject' with U+FFFD and digits for its bytes that are not UTF-8
    no_files,            // the folder 'subject' holds no directory file
    workbook_to_terminal,  // --xlsx with a terminal for its output
    needs_each,          // 'subject' is an archive or image: --each lists what it holds
    entry_encrypted,     // the archive's entry 'subject' is encrypted: skipped
    entry_method,        // the entry 'subject' is compressed by method detail: skipped
    entry_bomb,          // the entry 'subject' would inflate to detail bytes: a bomb, not inflated
    entry_no_zlib,       // the entry 'subject' is deflated, and this quorl has no zlib
    entry_damaged,       // the entry 'subject' is not where the archive's directory says
    too_deep,            // 'subject' is an archive nested more than deepest_nesting deep: not opened
    archive_damaged,     // the archive or image 'subject' is damaged (detail): the rest was listed
    image_loop,          // the image's folder 'subject' was met before: not walked again
    names_codepage_missing,  // --names-codepage without a page, or with detail, a page it does not take
    entry_overlaps,      // the entry 'subject' shares its bytes with another: skipped
    too_many_inner,      // 'subject' is one archive within too many: not opened
};

// What is wrong with an archive or an image, in words: the detail of
// problem::archive_damaged.
enum class archive_flaw { directory_cut, directory_bad, no_room, image_bad };
const char* flaw_text(archive_flaw flaw);

// Why a read failed, in words: strerror's for errno's values, and the
// words of read_error.hpp's.
const char* error_text(int error);

// Why an entry was skipped, in a few words for the per-file table: the
// problem told of it.
const char* skip_reason(problem p);

// The line for `p`, a line feed last; room for message_room and the
// subject and detail. Returns the end.
char* put_problem(char* out, problem p, const char* subject, const char* detail);
// A line of the command line's (put_problem's and its like) as the page
// shows it among its messages: without "quorl: " first.
const char* without_quorl(const char* line);

// The per-file table's error field: why a file could not be read, with
// `reason` (strerror's words).
enum class file_error { cannot_open, cannot_read, not_regular, skipped };
char* put_file_error(char* out, file_error what, const char* reason);

// That -o FILE (`name`) was written with every file but the `lacking`
// that could not be read (with --each or --summary).
char* put_written_without(char* out, const char* name, std::uint64_t lacking);

// The listing tells a file it cannot open on standard output too, in these
// words, for the scripts that read them there.
char* put_does_not_exist(char* out, const char* name);

// "quorl: ignored after the file name:", then each of `shown` as " 'x'",
// then a line end.
char* put_ignored_start(char* out);
char* put_ignored_one(char* out, const char* shown);
char* put_line_end(char* out);

// Windows: what quorl says before it waits in a console window of its own,
// which closes when it ends.
char* put_press_any_key(char* out);

// Why writing a file failed, in words: strerror's, but for what Windows
// says in its own (a file another program holds open, an invalid name).
const char* write_reason(int error);

// Room the lines below need besides the names.
inline constexpr std::size_t message_room = 256;

// "quorl: 'NAME': code page 866 (Cyrillic), guessed from 1204 letters", and
// when unsure, the page that fits nearly as well, and, when `guess_name` is
// given, the command that shows the readings side by side (room for it
// too); a line feed last. Names as they may be shown. Returns the end;
// nothing is written for a guess that names no page.
char* put_guess_message(char* out, const char* name, const charset::page_guess& guess,
                        const char* guess_name = nullptr);
// "quorl: 'NAME': names in code page 866 (Cyrillic), guessed from 12
// letters", and when unsure "; 437 reads differently and fits nearly as
// well: give --names-codepage to be sure"; nothing for names all in ASCII.
char* put_names_guess_message(char* out, const char* name, const charset::page_guess& guess);

// That the file ends in `bytes` (1 to 113) that are not a whole record.
char* put_partial_message(char* out, const char* name, std::size_t bytes);

// That record `record` holds text the guess did not see, read as `page`.
char* put_unseen_message(char* out, const char* name, std::uint64_t record, const charset::codepage& page);

// --guess: "'NAME' holds no text beyond ASCII: every code page reads it alike".
char* put_ascii_only(char* out, const char* name);

// --guess: the heading above the readings.
char* put_readings_heading(char* out, const char* name);

// --guess: one reading's fit and pages, "  2.1  866 (Cyrillic), 1125
// (Ukrainian): ", before the title as they read it; reading_room at most.
inline constexpr std::size_t reading_room = 32 + 40 * codepage_data::pages.size();
// `sure` marks the reading a sure guess names.
char* put_reading(char* out, const charset::page_reading& reading, bool sure = false);
// The reading's figure alone, as "2.8".
char* put_fit(char* out, const charset::page_reading& reading);

// The browser page's own words: what happened, without options.

// "Read as code page 866 (Cyrillic), guessed from 1204 letters.", and when
// unsure, that another page reads it otherwise; room: message_room.
char* put_guess_words(char* out, const charset::page_guess& guess);

// That the file ends in `bytes` (1 to 113) that are not a whole record.
char* put_partial_words(char* out, std::size_t bytes);

// What else the page tells, about `subject` (a file name as it may be
// shown, or a list of them).
enum class page_words {
    no_memory,      // the file does not fit in the page's memory
    too_large,      // larger than the page can hold at all
    others_dropped, // several files dropped: `subject` lists the others
    drop_here,      // the empty page's prompt
    no_match,       // the filter keeps nothing: `subject` is the filter
};
char* put_page_words(char* out, page_words what, const char* subject);

// The browser page's words as it works, in the same room as the command
// line's: what the page shows beside the records, in its own register.
enum class page_news {
    no_file,           // the status line before a file is chosen
    reading,           // beside the name while the file is read
    listing_reading,   // the listing's last line while the file is read
    making_view,       // sorting or filtering takes a while
    save_waits,        // a save clicked while the file is read or the view made
    saving,            // `subject`: the file being saved
    saved,             // `subject` saved: `a` bytes, `b` records
    saved_listing,     // the listing saved whole while a filter is on: `a` bytes, `b` records
    records,           // "1 record", "1,000,000 records": `a`
    kept,              // "2 of 24 records": `a` of `b`
    auto_guess,        // the code page menu's first line before a guess
    readings_heading,  // above the readings of an unsure guess: what the fit means
    in_use,            // the reading in use
    alike,             // a reading whose sample reads as the one in use does
    goto_absent,       // record `a` is not among the records shown
    goto_none,         // there is no record `a`: the file has `b`
    goto_done,         // record `a` shown; `subject` its full time stamp
    grouped,           // the count `a` alone, grouped as the page's words group it
    read_failed,       // `subject` could not be read whole: `a` records read
    save_stopped,      // the save of `subject` stopped: another file was opened
    save_failed,       // `subject` was not saved; the browser's reason follows
    save_cannot,       // a save waited for a file whose reading failed
    save_no_room,      // the workbook `subject` found no room in the page's memory
    goto_beyond,       // there is no record `subject` (digits past any count): the file has `b`
    goto_not_number,   // what was typed in Go to record is no record's number
    match_at,          // the record stepped to is match `a` of `b`
};
char* put_page_news(char* out, page_news what, const char* subject, std::uint64_t a, std::uint64_t b);

// The browser page's words about an archive (several files, a folder).
enum class archive_news {
    no_files,       // `subject`, a folder, holds no directory file
    files,          // the status line: `a` records in `b` files
    only_file,      // the view keeps the records of `subject` alone
    chart_caption,  // above the chart of records by year
    no_dates,       // the chart with no records
    archive_name,   // the saves' name for several files chosen (not a folder)
    cannot_read,    // `subject` could not be read: it is left out
    too_large,      // `subject` is too large for the page: it is left out
    in_file,        // what follows is about the file `subject`
    years_before,   // the chart's bar of the years before 1970
    years_after,    // the chart's bar of the years after 2037
    summary_reading,  // the summary while a folder is read
};
char* put_archive_news(char* out, archive_news what, const char* subject, std::uint64_t a, std::uint64_t b);
