// The files of an archive: what --each makes of each argument. A folder
// stands for the directory files in it and in the folders within it; on
// Windows a name with * or ? stands for what it matches, as cmd's dir
// shows it.
#pragma once

#include <cstddef>

enum class found {
    file,         // a file named by the user: opened whatever it is (a FIFO is live input)
    entry,        // a file found in a folder or by a pattern: listed only if it is a regular file
    cannot_open,  // a folder that cannot be read: `error` says why
    no_match,     // a pattern that matches nothing, a file that cannot be opened: `error` says why
    no_files,     // a folder given holds no directory file
    candidate,    // another file found in a folder: perhaps an archive or an image, known by its content
};

// What a visitor asks of the walk next.
enum class walk_on {
    stop,
    next,
    held,  // next; the candidate visited held directory files
};

// Called for each thing found, in order, with `name` as given or as found
// in the walk (in UTF-8 on Windows) and, on Windows, `wide` the same name
// in UTF-16 (nullptr elsewhere).
using found_visitor = walk_on (*)(void* context, found what, const char* name, const void* wide, int error);

// Visits what argument `arg` (in UTF-16 `wide_arg`, on Windows) stands for:
// a folder's directory files (names ending ".dir" in any case) and folders
// merged in the byte order of their names, each folder walked where it
// stands, every other file as a candidate in the same order, links to
// folders not followed (a link to a folder above would
// walk for ever); on Windows the matches of a pattern in the same order;
// any other argument as the file it names. Returns false when `visit`
// stopped the walk.
bool visit_argument(const char* arg, const void* wide_arg, found_visitor visit, void* context);

// Whether `name` ends in ".dir", in any case.
bool is_dir_file_name(const char* name, std::size_t length);
