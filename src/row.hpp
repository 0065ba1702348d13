// One listing row: the text printf would make of a record with
// "%8lx %-8.8s %-8.8s %-11.11s %6ld %-.33s\n", made without printf.
#pragma once

#include <cstddef>

#include "dir_entry.hpp"

// Longest row: 8 + 1 + 8 + 1 + 8 + 1 + 11 + 1 + 11 ("-2147483648") + 1 + 33 + "\n".
inline constexpr std::size_t row_max = 85;

// Room format_row needs after `out`: it stores whole words past the row's end,
// which the following row or a flush overwrites.
inline constexpr std::size_t row_room = 128;

// Writes the row of `e` at `out` and returns the end of the row.
char* format_row(char* out, const dir_entry& e);
