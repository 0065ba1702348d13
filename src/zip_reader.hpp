// ZIP archives as PKWARE's APPNOTE describes them: the end record, the
// central directory (Zip64 too), and each entry's bytes, stored or
// deflated, checked against the CRC-32 and size the directory holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blob.hpp"
#include "charset.hpp"
#include "guess.hpp"

struct zip_entry {
    char* name = nullptr;         // in UTF-8, folders joined by '/'; malloc'd
    std::uint16_t name_length = 0;  // while the directory is read: the stored name's bytes
    std::uint64_t packed = 0;     // compressed size
    std::uint64_t size = 0;       // uncompressed size
    std::uint64_t local = 0;      // where its local header starts in the blob
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
};

// What is wrong with an archive's own directory; the entries before it
// are still read.
enum class zip_damage { none, cut, bad_entry, no_room };

struct zip_directory {
    zip_entry* list = nullptr;
    std::size_t count = 0, capacity = 0;
    zip_damage damage = zip_damage::none;
    // With no page for the names: the page guessed from them (its `page`
    // nullptr when they are all ASCII).
    charset::page_guess names_guess;
    int error = 0;  // errno of a read that failed, with `cut`

    zip_directory() = default;
    zip_directory(const zip_directory&) = delete;
    zip_directory& operator=(const zip_directory&) = delete;
    ~zip_directory();
};

// Whether `b` starts with a ZIP local header or ends in a ZIP end record:
// right at its end, or, `thorough`, within the 64 KiB a comment may take
// (a search that costs more than listing a small file).
bool is_zip(const blob& b, bool thorough = true);

// The entries of the archive `b`, in the order of its directory; names
// without the UTF-8 flag (bit 11) read in `names`, or with nullptr in the
// page the code-page guess names from those names. False when `b` holds no
// end record at all.
bool read_zip_directory(const blob& b, const charset::codepage* names, zip_directory& out);

// Why an entry is not read at all.
enum class zip_refusal {
    none,
    encrypted,  // bit 0 of its flags
    method,     // neither stored (0) nor deflated (8)
    bomb,       // more than 1,000 times its compressed size, or past 4 GiB
    no_zlib,    // deflated, and this quorl was built without zlib
    damaged,    // its local header is not where the directory says
};

// The largest entry read, and how much larger than its compressed bytes.
inline constexpr std::uint64_t zip_largest = std::uint64_t{4} << 30;
inline constexpr std::uint64_t zip_most_ratio = 1000;

// An entry's bytes as they are read: inflated, counted and CRC-checked.
struct zip_reading;

// Opens `e` of the archive `b` to read; nullptr with `why` (and with
// `damaged`, `error` errno of a failed read, or 0).
zip_reading* open_zip_entry(const blob& b, const zip_entry& e, zip_refusal& why, int& error);
// Up to n bytes into `to`: how many, 0 at the end once the size and CRC-32
// matched, -1 with `error` (errno, or read_error.hpp's) when they did not or
// a read failed.
long long read_zip_entry(zip_reading* r, unsigned char* to, std::size_t n, int& error);
void close_zip_entry(zip_reading* r);
// A stored entry's bytes where they lie in the archive; nullptr for a
// deflated one.
const blob* stored_bytes(const zip_reading* r);

#ifdef __EMSCRIPTEN__
// The browser page inflates with the browser's own inflater, not zlib: the
// deflated bytes `packed`, at most `most` of them inflated, as a blob of
// their own; false while the page has yet to inflate them (it walks again
// once it has). `damaged`: the stream failed or was cut before its end.
bool inflated_bytes(const blob& packed, std::uint64_t most, blob& out, bool& damaged);
// The entry with only its first `most` bytes inflated: enough to see
// whether it is an archive.
zip_reading* open_zip_entry(const blob& b, const zip_entry& e, zip_refusal& why, int& error, std::uint64_t most);
// A deflated entry's bytes as the page inflated them; nullptr for a stored
// one. (stored_bytes gives nullptr for it, as for any deflated entry.)
const blob* inflated_of(const zip_reading* r);
#endif
