// The per-file table of --summary --json and --summary --csv (and the
// workbook's Files sheet): a row for each file, a file with no records or
// one that could not be read too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export_style.hpp"
#include "output_format.hpp"
#include "terminal.hpp"

struct file_row {
    const char* name = "";
    std::size_t name_length = 0;
    std::uint64_t bytes = 0;       // what was read of the file
    std::uint64_t records = 0;     // whole records
    std::uint64_t tail_bytes = 0;  // a cut-off last record's length; 0 if none
    std::int32_t first = 0;        // the earliest and latest time stamps, when there are records
    std::int32_t last = 0;
    const char* page = "";   // the page the text was read in; "" when the file was not read
    const char* guess = "";  // given, sure, unsure or ascii; "" when the file was not read
    std::uint32_t letters = 0;  // the text bytes the guess read as letters; 0 when none was made
    const char* error = "";     // why the file could not be read, in words; "" if it was
};

// The fields, in the order of each row.
inline constexpr const char* file_table_fields[] = {"file",  "bytes",    "records", "tail_bytes", "first",
                                                    "last",  "codepage", "guess",   "letters",    "error"};
inline constexpr std::size_t file_table_field_count = 10;

// Room a row needs: the name's and the error's bytes and these.
inline constexpr std::size_t file_table_room(std::size_t name_length, std::size_t error_length) {
    return 12 * name_length + 6 * error_length + 256;
}

// CSV: the header (a byte order mark first with style.bom); JSON: nothing.
char* put_file_table_header(char* out, output_format format, const export_style& style);

// One file's row: JSON one object a line, CSV one line ended by CR LF; the
// name by the rule of file_name.hpp, as the exports' file field writes it
// on `shown`. Sets `well_formed` to whether the name was UTF-8.
char* put_file_table_row(char* out, const file_row& row, output_format format, const export_style& style,
                         display shown, bool& well_formed);
