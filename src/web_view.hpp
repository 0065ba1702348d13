// The browser page's view of the records held: which are shown, in which
// order, and where the filter matched in them.
#pragma once

#include <cstddef>

namespace web {

// The view anew: sorted on `column` (0 record, 1 file number, 2 From, 3 To,
// 4 time, 5 size, 6 title, 7 file), keeping the records whose text holds
// `filter` (UTF-8; `bare`: whatever its accents too); made by view_more.
void view_start(int column, bool descending, const char* filter, bool bare);
// The second sort key, for records equal on the first (-1: none).
void view_then(int column, bool descending);
// Each column's own filter, kept for the views to come: text held for 2
// From, 3 To, 6 Title and 7 File (folded as the filter is; "" none), a
// range of numbers, both ends kept, for 0 Record (within its file), 1 File
// number, 4 time and 5 Size.
void view_column_text(int column, const char* typed);
void view_column_range(int column, bool on, long long lo, long long hi);
// At most `budget` records' work; true once the view is made.
bool view_more(std::size_t budget);
// Nothing more of the view under way (another file is read).
void view_stop();
// Where record `record` is in the view, or -1 when it is not shown.
long view_find(std::size_t record);
// Where the filter matched in record i's field (2 From, 3 To, 6 Title): its
// first byte times 256 plus the byte after it, or -1.
long match(std::size_t i, int column);

}  // namespace web
