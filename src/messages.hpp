// Lines quorl tells on standard error that more than the command line
// shows (the page in the browser tells them too).
#pragma once

#include <cstddef>

#include "guess.hpp"

// Room the lines below need besides the name.
inline constexpr std::size_t message_room = 256;

// "quorl: 'NAME': code page 866 (Cyrillic), guessed from 1204 letters", and
// when unsure, the page that fits nearly as well; a line feed last. `name`
// as it may be shown. Returns the end; nothing is written for a guess
// that names no page.
char* put_guess_message(char* out, const char* name, const charset::page_guess& guess);

// That the file ends in `bytes` (1 to 113) that are not a whole record.
char* put_partial_message(char* out, const char* name, std::size_t bytes);
