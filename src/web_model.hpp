// The browser page's model: the file or the archive held in the module's
// memory, its files, their pages and guesses, and what is told about them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "charset.hpp"
#include "codepage_data.hpp"
#include "dir_entry.hpp"
#include "frame.hpp"
#include "guess.hpp"
#include "json_row.hpp"
#include "listing.hpp"
#include "summary.hpp"

namespace web {

// Memory that is not cleared first: a large file is written over at once.
struct free_bytes {
    void operator()(unsigned char* p) const { std::free(p); }
};

// One file of an archive (several files chosen, or a folder): its records
// [first, first + count) of the records held, read in its own page. A file
// that could not be read holds none and is told where it stands.
struct part {
    std::string name;   // as given, for the exports' file field
    std::string shown;  // as it may be shown
    std::size_t first = 0, count = 0;
    const charset::codepage* page = &charset::default_codepage;
    charset::text_table screen;
    guess_state guess = guess_state::given;
    std::uint32_t letters = 0;  // what the guess read as letters; 0 when given
    std::size_t tail = 0;       // a cut-off last record's bytes, not kept
    std::size_t sampled = SIZE_MAX;  // the records its guess reads at most
    std::string unseen;              // the words told of a record past them, if any
    file_summary summary;
    std::string readings;  // an unsure guess's readings (part_readings), once asked for
    std::string told;      // and its words, as the command line tells them
    bool unread = false;
    // An entry of an archive told and skipped: in the per-file tables alone,
    // never in the listing.
    bool skipped = false;
    // Why it was not listed, or not whole: the per-file table's error.
    std::string error;
};

struct loaded {
    std::unique_ptr<unsigned char, free_bytes> bytes;  // the file, then text_run::read_slack more
    std::size_t size = 0;              // the file's length
    std::size_t have = 0;              // bytes read so far
    std::size_t room = 0;              // the bytes there is room for
    std::string name;                  // as it may be shown
    const charset::codepage* page = &charset::default_codepage;
    charset::text_table screen;
    std::string messages;
    std::vector<std::uint32_t> view;  // the records shown, in their order
    int order = 0;                    // the column sorted on
    bool descending = false;
    std::u16string filter;            // the text kept, folded
    bool filter_bare = false;         // folded without accents too
    bool filter_impossible = false;   // it is no text: nothing is kept
    bool column_filters = false;      // a column's own filter is on
    int then = -1;                    // the column sorted on next, or -1
    bool then_descending = false;
    bool told_partial = false;
    std::vector<unsigned char> output;  // the last save's piece
    std::string readings;               // web_readings
    // With "auto": the records sampled so far, while the sample takes more
    // as the file is read (as the command line reads ahead).
    bool sampling = false;
    std::size_t sampled = 0;
    charset::text_sample sample;       // the file's, sampled as it is read
    charset::text_sample part_sample;  // an archive's file's, each in turn
    // An archive: its files, in order, their records one after another
    // (a partial record at a file's end is not kept), and the file each
    // record is from; `only`, the file the view keeps, or -1 for all.
    bool archive = false;
    std::vector<part> parts;
    std::vector<std::uint32_t> owner;
    long only = -1;
    // The time stamps' years, for the chart: year and count, in year order.
    std::vector<std::pair<int, std::uint64_t>> years;
    char row[json_row_room > text_row_room ? json_row_room + 1 : text_row_room + 1];
};

extern loaded file;

inline std::size_t records() { return file.have / dir_entry_bytes; }
inline dir_entry entry(std::size_t i) { return decode_dir_entry(file.bytes.get() + i * dir_entry_bytes); }
inline const charset::codepage& page_of(std::size_t i) {
    return file.archive ? *file.parts[file.owner[i]].page : *file.page;
}
inline const charset::text_table& screen_of(std::size_t i) {
    return file.archive ? file.parts[file.owner[i]].screen : file.screen;
}
// A record's index within its own file.
inline std::size_t index_of(std::size_t i) { return file.archive ? i - file.parts[file.owner[i]].first : i; }
inline std::size_t page_index(const charset::codepage& page) {
    return static_cast<std::size_t>(&page - codepage_data::pages.data());
}

// Room for a file (or an archive) of `size` bytes: nullptr when there is none.
unsigned char* take_input(std::size_t size);
// The guess from the records read so far; a partial record told once the
// whole file is there.
void sample_more();
void tell_partial();
// An archive's file read in `page` ("auto": its own guess); false for a
// page quorl does not read.
bool read_part_in(part& f, const char* page);
// An unsure guess's readings of file f (readings_text), made when first
// asked for; empty for any other guess.
const std::string& part_readings(part& f);
// The file just copied in after the records held: `size` bytes, guessed
// from its first `sampled` records at most.
bool add_part(std::size_t size, const char* name, const char* page, std::size_t sampled = SIZE_MAX);
// A file that could not be read, at its place among the others.
void add_unread(const char* name);
// An entry of an archive told and skipped, `error` the per-file table's.
void add_skipped(const char* name, const char* error);
// An unsure guess's readings, a line each (web_readings).
std::string readings_text(const charset::page_ranking& ranking);

// What the frame's writer `write` writes through a sink, as text: the
// command line writes the same through its own sink.
template <typename Write>
std::string framed(Write write) {
    std::string text;
    sink to{[](void* into, const char* bytes, std::size_t n) {
                static_cast<std::string*>(into)->append(bytes, n);
                return true;
            },
            &text};
    write(to);
    return text;
}

// The row written at `end` in file.row, ended: for the script to read.
const char* row_text(char* end);
// The listing's row of record i with its six fields apart (U+001F
// between them, no line end): the script sets each in a cell of its own.
const char* listing_cells(std::size_t i);

}  // namespace web
