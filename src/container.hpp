// Archives and images walked by --each as folders are: the directory
// files in them (names ending ".dir" in any case) in the byte order of
// their paths, and the archives within them, each where it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blob.hpp"
#include "charset.hpp"
#include "guess.hpp"
#include "messages.hpp"
#include "reader.hpp"

enum class container_kind { none, zip, iso };

// What `b` holds, by its content: a ZIP end record or first local header,
// or ISO 9660's volume descriptor at 32 KiB. Not `thorough`, an end record
// followed by a comment is not looked for: for a file named as a directory
// file, which is checked at little cost.
container_kind container_of(const blob& b, bool thorough = true);

#ifdef __EMSCRIPTEN__
// The browser page walks an archive again and again as it reads more of it
// (web_walk.cpp): what a file within it is, remembered between the walks,
// so that the bytes it was known by need not be held.
container_kind inner_kind(const blob& b);
#endif

// Archives within archives are opened this deep at most.
inline constexpr int deepest_nesting = 8;

// What a walk finds, told to its caller.
struct container_events {
    void* context;
    // A directory file inside, `name` its path through the archives; its
    // bytes through `source`. False stops the walk.
    bool (*member)(void* context, const char* name, byte_source source);
    // Something about `name` told: a skipped entry (`failed_file`: a file
    // that was not listed), a damaged archive, a loop. False stops the walk.
    bool (*told)(void* context, problem p, const char* name, const char* detail, bool failed_file);
    // The page a ZIP archive's names were read in, guessed from them (with
    // no page given for names); nullptr to hear nothing of it.
    void (*names_guessed)(void* context, const char* name, const charset::page_guess& guess) = nullptr;
};

// Walks the archive or image `b` of `kind`, named `name` (its path as the
// file field shows it), `depth` archives deep, a ZIP's names without the
// UTF-8 flag read in `names` (nullptr: in the page guessed from them). False when the walk was
// stopped; `held` tells whether any directory file was found.
bool walk_container(const blob& b, container_kind kind, const char* name, const charset::codepage* names, int depth,
                    const container_events& events, bool& held);
