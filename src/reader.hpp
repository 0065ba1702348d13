// Reads a directory file's records in large blocks, and takes the code-page
// guess's sample from them before they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dir_entry.hpp"
#include "guess.hpp"

// Whole records per read: big reads are what make the listing cost about as
// much as reading the file.
inline constexpr std::size_t block_records = 1024;

// Where a reader's bytes come from when no file of its own is read: an
// entry of an archive.
struct byte_source {
    // Up to n bytes into `to`: how many, 0 at the end, -1 with `error` set
    // (errno, or read_error.hpp's).
    long long (*read)(void* context, unsigned char* to, std::size_t n, int& error) = nullptr;
    // Up to n bytes from `offset` of the entry, without moving where `read`
    // reads (the code-page guess reads ahead): as read_at (platform.hpp);
    // nullptr where the bytes cannot be had so (an inflated entry).
    long long (*read_at)(void* context, std::uint64_t offset, unsigned char* to, std::size_t n) = nullptr;
    void* context = nullptr;
};

struct record_reader {
    std::FILE* file;  // nullptr when `source` is read
    byte_source source;
    unsigned char* block;  // block_records records and text_run::read_slack more
    std::size_t have = 0;  // bytes in the block
    bool more = true;      // the file may go on
    int error = 0;
    // A pipe, FIFO, socket or terminal: records arrive as someone sends
    // them, and each is shown as soon as it is whole.
    bool live = false;
    bool directory = false;
    std::uint64_t taken = 0;  // bytes read from `source` so far
    // Records from this one on (counting from 1) are watched for text bytes
    // beyond ASCII that the guess did not see; 0: none are.
    std::uint64_t watch_from = 0;
    std::uint64_t unseen_at = 0;  // the first such record, or 0
    // Which bytes from 0x80 up, in a record past the sample, would read
    // otherwise than the guess showed (charset::unseen_matters).
    bool unseen_matters[128] = {};

    // Reads `f`, opened for binary reading, into a block of its own; a
    // block that cannot be had is a failed read (ENOMEM).
    explicit record_reader(std::FILE* f);
    // Reads `s` into a block of its own.
    explicit record_reader(byte_source s);
    record_reader(const record_reader&) = delete;
    record_reader& operator=(const record_reader&) = delete;
    ~record_reader();

    static constexpr std::size_t capacity = block_records * dir_entry_bytes;

    // The next block, after the partial record the last one ended in.
    void read();
    // A whole block, or all there is: live input too is read until then.
    void fill();
    // A file: reads until the block is full, or end of file, or an error.
    // Live input: takes what is there.
    void add();
    // Looks at the `count` whole records at the start of the block, the
    // first of which is record `first` (counting from 1), for text the
    // guess did not see.
    void watch(std::uint64_t first, std::size_t count);
};

// The guess of the input's page. Its sample is the first block (filled
// first, live input too) and, for a regular file, what follows, read ahead
// without moving the input until the sample is full (charset::sample_full).
// `ranking`, when given (--guess, which lists nothing), gets the readings
// side by side, and live input too is read until the sample is full. When
// the sample is short of text, the records past it are watched.
charset::page_guess guess_input(record_reader& in, charset::page_ranking* ranking = nullptr);
