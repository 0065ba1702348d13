// What quorl asks of the operating system, in one room for each kind:
// platform_posix.cpp and platform_windows.cpp. Everything else is the same
// code everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
// Windows holds names in UTF-16; quorl opens by those, shows them in UTF-8.
using wide_char = wchar_t;
inline constexpr bool names_are_wide = true;
#else
// Elsewhere a name is its bytes: no second form is kept.
using wide_char = char;
inline constexpr bool names_are_wide = false;
#endif

// Records arrive as stored, and the exports leave as written: no CR LF or
// end-of-file byte handling on either side (Windows alone has any).
void set_binary(std::FILE* f);

// Opens `name` (in UTF-16 `wide` on Windows) to read. With `regular_only`
// (a file found in a folder, not one named by the user) anything but a
// regular file on disk is left unopened: nullptr with `not_regular` set, and
// the opening itself never waits (a FIFO). A folder is refused as EISDIR.
// nullptr with errno set when it cannot be opened.
std::FILE* open_input_file(const char* name, const void* wide, bool regular_only, bool& not_regular);

// Which of quorl's own streams `name` (-o FILE; UTF-16 `wide` on Windows)
// names by whatever path (/dev/stdout, /dev/fd/1, /proc/self/fd/1, a link
// to the file behind it): stdout, stderr, or nullptr for neither. Written
// through the stream itself, it keeps what the shell made of it (>>).
std::FILE* standard_stream_named(const char* name, const void* wide);

// Whether `name` is the regular file open as `f`, by any path or link.
bool names_open_file(const char* name, const void* wide, std::FILE* f);

// What an argument of --each is.
enum class argument_kind { file, folder, pattern };
argument_kind kind_of_argument(const char* name, const void* wide);

// One entry of a folder, as the walk keeps it: its name in UTF-8 and (on
// Windows) in UTF-16, both in malloc'd memory that the walk frees.
enum class entry_kind : unsigned char { file, folder, skipped };

// Called for each entry of a folder but "." and ".."; false when memory ran
// out, which ends the listing with ENOMEM.
using entry_adder = bool (*)(void* context, char* name, wide_char* wide, entry_kind what);

// Lists the folder `path` (`wide`, its UTF-16 form on Windows), each entry
// to `add`: a folder as a folder, a link to a folder or a junction as
// skipped (a link to a folder above would walk for ever), anything else as
// a file. Returns 0, or errno of why it could not be read.
int list_folder(const char* path, const wide_char* wide, entry_adder add, void* context);

// Windows: the matches of the pattern `wide`, each by its long name (never
// a match through an 8.3 short name alone). Returns 0, ENOENT when nothing
// matches, or errno. Elsewhere the shell expands patterns: ENOENT.
int list_pattern(const wide_char* wide, entry_adder add, void* context);

// -o FILE's temporary file, made by open_output (output_file.hpp), for the
// steps output_file.cpp takes the same on every system.
// It flushed to the disk itself.
bool temp_to_disk(std::FILE* f);
// It renamed over FILE.
bool temp_put_in_place();
// Renamed: it is FILE now, and no longer to be removed.
void temp_is_the_file();
// It removed if it is still there; signals no longer watched for it.
void temp_remove();
// errno of the last step of these that failed.
int last_system_error();

// Reads up to n bytes at `offset` of the descriptor without moving it
// (the code-page guess reads ahead); returns how many, 0 at the end, -1 on
// an error.
long long read_at(int fd, unsigned char* to, std::size_t n, std::uint64_t offset);
// Writes the n bytes at `offset` of the file, over what is there, after
// what `f` holds, without moving it (the workbook's sizes, into -o FILE's temporary file);
// false, with errno set, when they were not all written.
bool write_at(std::FILE* f, const char* from, std::size_t n, std::uint64_t offset);
// One read of what is there (live input); as read(2).
long long read_some(int fd, unsigned char* to, std::size_t n);
// The size of the file open as `fd`, or -1 with errno set.
long long file_size(int fd);
// A file of quorl's own to inflate an archive within an archive into,
// removed when closed; nullptr with errno set.
std::FILE* scratch_file();
// Where the descriptor stands, or -1.
long long file_position(int fd);

// Windows: n bytes of UTF-8 text written to the console `f` as its
// characters (write_text.hpp). Never called elsewhere.
bool write_console(std::FILE* f, const char* text, std::size_t n);

// Whether a terminal shows UTF-8: on Windows always (quorl writes a console
// in its characters); elsewhere when the locale says so (terminal.hpp).
bool terminal_shows_utf8();
