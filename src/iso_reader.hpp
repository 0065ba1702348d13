// ISO 9660 images as ECMA-119 describes them: the volume descriptors from
// 32 KiB on, the primary one's root and its directory records, Joliet's
// names (UCS-2) where a supplementary descriptor gives them, files in
// several extents. Read by seeking: only the descriptors and directories.
#pragma once

#include "blob.hpp"
#include "messages.hpp"

// Whether `b` holds the standard's identifier "CD001" in its first volume
// descriptor.
bool is_iso(const blob& b);

struct iso_events {
    void* context;
    // A file of the image, `path` its name through the image (`name`/...),
    // its bytes `data`. False stops the walk.
    bool (*file)(void* context, const char* path, const blob& data);
    // A flaw of the image told about `path`; false stops the walk.
    bool (*told)(void* context, problem p, const char* path, archive_flaw flaw);
};

// Each file of the image `b`, named `name`, in the byte order of the names
// in each folder, each folder walked where it stands; a folder met twice
// (a loop) told and not walked again. False when the walk was stopped.
bool walk_iso(const blob& b, const char* name, const iso_events& events);
