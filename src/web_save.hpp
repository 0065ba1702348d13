// The browser page's saves: the bytes quorl writes for the same options,
// made in pieces so that the page stays responsive and the module holds
// one piece at a time.
#pragma once

#include <cstddef>
#include <string>

namespace web {

// A save of the view as it is now: `format` 0 the listing as --utf8
// writes it, 1 --json, 2 --csv, 3 --xlsx (made whole at the start, one
// piece); `shown`: the records shown, in their order. Each file's page,
// its records and their order are taken now: what changes later changes
// later saves. Returns the records it holds.
std::size_t save_start(int format, bool bom, char separator, bool escape_formulas, bool raw, bool shown);
// The next piece, of at most `most` records, into file.output; 0 bytes
// once the save is whole, or while the workbook's first pass counts.
std::size_t save_next(std::size_t most);
// Whether the save is still under way (0 bytes may mean the workbook's
// first pass).
bool save_busy();
// Whether the save ended whole (a workbook may find no room part way).
bool save_whole();
// The archive's summary for scripts, as quorl --summary --json (`json`)
// or --csv writes it to a file: a row for each file, one that could not be
// read too.
std::string summary_table(bool json, bool bom, char separator, bool escape_formulas);
// The summary as quorl --summary --xlsx -o writes it: a workbook of the
// Files sheet alone; empty when there was no room for it.
std::string summary_book();
// No save under way (another file is read).
void save_stop();

}  // namespace web
