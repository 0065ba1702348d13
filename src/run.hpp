// One run of quorl over its files: each opened, its output opened, its
// records streamed or summed up, the outcome told; then the closing lines
// and -o FILE put in place.
#pragma once

#include "options.hpp"
#include "voice.hpp"

// Runs `o` over its file, or with --each over every argument from
// o.file_arg on (argv; on Windows `wide_argv` the same in UTF-16, else
// nullptr). Returns the exit status.
int run(const options& o, int argc, char** argv, wchar_t** wide_argv, voice& v);
