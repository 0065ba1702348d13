// -o FILE: the output written to a new file beside FILE and put in its place
// only once it is whole and on disk, so that FILE is never left half
// written: a failure or an interruption leaves it as it was.
#pragma once

#include <cstdio>

struct output_file {
    std::FILE* file = nullptr;  // where the output goes
    bool replacing = false;     // a temporary file that becomes FILE; else FILE itself
};

enum class output_opened {
    ok,
    is_input,  // FILE is the input file: nothing was written
    unknown,   // whether FILE is the input file cannot be told (errno says why): nothing was written
    failed,    // errno says why
};

enum class sameness {
    different,  // also whenever either is no file on disk (a pipe, a device)
    same,
    unknown,  // the identity of either cannot be learnt; errno says why
};

// Whether the two open streams are the same file on disk, by its device and
// inode (on Windows, its volume and file index).
sameness same_file(std::FILE* a, std::FILE* b);

// Opens the output for FILE, `name` as given (on Windows, `wide_name` is
// the same name in UTF-16). `input` is the open input (nullptr: none), which FILE must not
// be: the same file by any path, hard link or symbolic link. A FILE that
// exists and is not a regular file (a device, a FIFO, a terminal) is written
// in place; otherwise a temporary file is made in FILE's folder (in the
// folder of the file a symbolic link points to), with FILE's owner, group
// and permission bits where the system allows, or those of any new file.
// `text` opens it as the platform's text (the listing: CR LF on Windows).
// Until finish_output or discard_output, every signal that would end quorl
// and can be caught (Ctrl+C and closing the console on Windows) removes the
// temporary file first; SIGXFSZ is ignored, so that a write past a
// file-size limit fails and is told.
output_opened open_output(const char* name, const void* wide_name, std::FILE* input, bool text, output_file& out);

// Whether FILE, opened by open_output, is the open stream `input`: the
// check open_output makes of its input, for each further input (--each).
sameness output_is(const output_file& out, std::FILE* input);

// Puts the whole output in FILE's place: flushed, on disk, then renamed over
// FILE. False, with errno set, when any step failed; the temporary file is
// then removed and FILE is as it was.
bool finish_output(output_file& out);

// Removes the temporary file after a failure; FILE stays as it was.
void discard_output(output_file& out);
