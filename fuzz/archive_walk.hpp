// What the archive fuzzers share: the bytes put in a file of their own (the
// readers read by offset from a descriptor), walked as a run walks them,
// every directory file in them read to its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "container.hpp"

namespace fuzz_walk {

inline bool read_member(void*, const char*, byte_source source) {
    // The whole entry read through a record reader, as a run reads it:
    // never more than its header allows, which the bounds keep small.
    record_reader reader(source);
    while (reader.more && reader.error == 0) reader.read();
    return true;
}

inline bool ignore(void*, problem, const char*, const char*, bool) { return true; }

// Walks `size` bytes of `data` after `lead` zero bytes as an archive of
// `kind`.
inline void walk(const std::uint8_t* data, std::size_t size, std::size_t lead, container_kind kind) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) std::abort();
    if (lead != 0 && std::fseek(f, static_cast<long>(lead), SEEK_SET) != 0) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fflush(f) != 0) std::abort();
    const blob b = whole_file(fileno(f), lead + size);
    bool held = false;
    walk_container(b, kind, "fuzz", &charset::default_codepage, 0, container_events{nullptr, read_member, ignore}, held);
    // What is known by content must walk too, its names' page guessed.
    const container_kind found = container_of(b);
    if (found != container_kind::none) walk_container(b, found, "fuzz", nullptr, 0,
                                                      container_events{nullptr, read_member, ignore}, held);
    std::fclose(f);
}

}  // namespace fuzz_walk
