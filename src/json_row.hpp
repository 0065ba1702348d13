// One record as a line of JSON Lines: every field, the text as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dir_entry.hpp"

// Longest line: every text byte escaped as \u00XX (6 bytes) and every number
// at its longest, with the keys and punctuation.
inline constexpr std::size_t json_row_max =
    110 + 20 + 10 + 20 + 11 + 11 + 6 * (from_bytes + to_bytes + title_bytes);

// Room format_json_row needs after `out`: it stores whole words past the
// line's end, which the following line or a flush overwrites.
inline constexpr std::size_t json_row_room = json_row_max + 16;

// Writes the line of `e`, the record numbered `index` from 0, at `out`;
// returns the end of the line.
char* format_json_row(char* out, const dir_entry& e, std::uint64_t index);
