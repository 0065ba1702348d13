// --guess --json: the readings of a file's text as one JSON object a line,
// for scripts that sort many files by code page.
#pragma once

#include <cstddef>

#include "guess.hpp"

// Room put_guess_json needs besides 6 bytes for each byte of the name.
inline constexpr std::size_t guess_json_room = 256 + charset::page_ranking::most * (64 + 8 * 24 + 6 * 40);

// {"file":NAME,"sure":true,"page":"866","letters":14,"readings":[{"pages":
// ["866","1125"],"fit":2.8,"sample":"..."}, ...]} and a line feed. `page`
// is null and `readings` empty for text that every page reads alike. A name
// that is not UTF-8 has each byte that is no part of a character as U+FFFD.
char* put_guess_json(char* out, const char* name, const charset::page_guess& guess,
                     const charset::page_ranking& ranking);
