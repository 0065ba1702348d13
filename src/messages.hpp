// Lines quorl tells on standard error that more than the command line
// shows (the page in the browser tells them too).
#pragma once

#include <cstddef>
#include <cstdint>

#include "guess.hpp"

// Room the lines below need besides the names.
inline constexpr std::size_t message_room = 256;

// "quorl: 'NAME': code page 866 (Cyrillic), guessed from 1204 letters", and
// when unsure, the page that fits nearly as well, and, when `guess_name` is
// given, the command that shows the readings side by side (room for it
// too); a line feed last. Names as they may be shown. Returns the end;
// nothing is written for a guess that names no page.
char* put_guess_message(char* out, const char* name, const charset::page_guess& guess,
                        const char* guess_name = nullptr);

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
char* put_reading(char* out, const charset::page_reading& reading);
