// --xlsx: the records as an Office Open XML workbook (ECMA-376), written by
// quorl itself as a stream, in constant memory (inline strings, no shared
// ones): a sheet Records with a header row and a row per record, continued
// on "Records 2", "Records 3" ... past a sheet's 1,048,575 rows; with
// --each first the file's cells in each row, and a sheet Files with the
// per-file table; with --summary that sheet alone. Text is always a string cell, never a formula; numbers
// are numbers; the time a date cell. The same records give the same bytes
// on every machine, and in the page.
//
// The page calls it too: set_file and add_records for each file (add_file
// with --each), then close, twice over (web_save.cpp): the first book's
// part sizes go to the second (sizes_known), which hands its bytes over in
// pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"
#include "digits.hpp"
#include "file_table.hpp"
#include "out_buffer.hpp"
#include "reader.hpp"
#include "summary.hpp"
#include "zip_writer.hpp"

// Rows a sheet holds below its header.
inline constexpr std::uint64_t xlsx_sheet_rows = 1048575;

class xlsx_book {
public:
    // Nothing is written until the first records, or close. `each`: the
    // file, codepage and guess columns first, and the Files sheet; `raw`:
    // the raw column last; `files_only` (--summary): the Files sheet alone,
    // its rows given by add_file with no records added.
    xlsx_book(sink out, bool each, bool raw, bool files_only = false);
    ~xlsx_book();
    xlsx_book(const xlsx_book&) = delete;
    xlsx_book& operator=(const xlsx_book&) = delete;

    // The file whose records follow, its name's n bytes by the rule of
    // file_name.hpp; returns whether the name was UTF-8.
    bool set_file(const char* name, std::size_t n, const char* page, const char* guess);
    // `count` whole records of 114 bytes at `records` (followed by
    // text_run::read_slack readable bytes, as for the other exports' row
    // writers), the first numbered `index` (from 0) in its file, their text
    // read in `page`; `s` counts them and their first and last times. False
    // when the output failed.
    bool add_records(const unsigned char* records, std::size_t count, std::uint64_t index,
                     const charset::codepage& page, file_summary& s);
    // With `each`: a file's row of the Files sheet.
    bool add_file(const file_row& row);
    // The output turned out to be one that can be written over (-o FILE's
    // own temporary file): each part's sizes go into its header. Asked
    // before anything is written.
    void can_overwrite(bool (*overwrite)(void* to, std::uint64_t offset, const char* text, std::size_t n)) {
        zip_.can_overwrite(overwrite);
    }
    // Each part's CRC and size once closed, so that a second book of the
    // same records (the page, which hands a workbook over in pieces and
    // never goes back) writes each header with them at once.
    std::size_t parts() const { return zip_.entries(); }
    zip_writer::part_size part_size_of(std::size_t i) const { return zip_.size_of(i); }
    void sizes_known(const zip_writer::part_size* sizes, std::size_t n) { zip_.sizes_known(sizes, n); }
    // The rest of the workbook: it is whole when this returns true.
    bool close();

private:
    struct stored_row;

    char* reserve(std::size_t n);
    bool put(const char* text, std::size_t n);
    bool begin_sheet(bool files);
    bool end_sheet();
    bool put_file_row(const file_row& row);

    zip_writer zip_;
    out_buffer out_;  // the sheets' text, on its way into the zip
    bool each_;
    bool raw_;
    bool files_only_;
    char* prefix_ = nullptr;  // the file's cells, with each, but for their places
    std::size_t prefix_ends_[3] = {0, 0, 0};
    std::size_t prefix_capacity_ = 0;
    digits::decimal_count row_;  // the number of the sheet's next row
    bool in_sheet_ = false;
    std::uint64_t sheet_rows_ = 0;
    unsigned sheets_ = 0;          // sheet parts begun
    unsigned record_sheets_ = 0;   // of them Records sheets
    stored_row* files_ = nullptr;  // the Files sheet's rows, kept until close
    std::size_t file_count_ = 0;
    std::size_t file_capacity_ = 0;
    const charset::codepage* table_page_ = nullptr;
    charset::text_table table_;
    bool failed_ = false;
};

// The records of `in` from the first block on, as stream_records reads
// them, into `book`, in `page`; `s` counts them. The outcome as
// stream_records gives it.
struct stream_result;
void xlsx_records(record_reader& in, xlsx_book& book, const charset::codepage& page, file_summary& s,
                  stream_result& result);
