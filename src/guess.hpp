// Names the code page a directory file's text was written in, from the
// letter pairs of its From, To and Title text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset.hpp"
#include "dir_entry.hpp"

namespace charset {

struct page_guess {
    // nullptr when no text byte is from 0x80 up: every page reads the text
    // alike, as ASCII.
    const codepage* page = nullptr;
    // When the guess is unsure: the page that reads the text otherwise and
    // fits it best after `page`.
    const codepage* other = nullptr;
    std::uint32_t letters = 0;  // the text bytes `page` reads as letters
    bool sure = false;
};

// Text enough to tell every page apart: the sample stops growing at this
// many text bytes from 0x80 up. Held-out files of 200 records (about this
// much text) are read right as often as larger ones, and the guess's cost
// grows with the sample, not with the file.
inline constexpr std::uint32_t guess_enough = 1024;
// ... or once this many records with such text are in: text enough too (a
// name or two beyond ASCII in each of 192 records), and a bound on what the
// guess costs on records of one such byte among new letter pairs.
inline constexpr std::uint32_t guess_most_sampled = 192;
// ... or once it holds this many letter pairs with such a byte: what the
// guess costs grows with them, as each page that may come first costs each
// of them in each of its languages.
inline constexpr std::uint32_t guess_most_pairs = 768;
// ... or once it has looked at this many records (64 MiB), so that a large
// file of ASCII text costs a bounded read ahead.
inline constexpr std::uint64_t guess_most_records = (std::uint64_t{64} << 20) / dir_entry_bytes;

// The guess rests on a sample of the records' text, taken in file order,
// the same on the command line, with --guess and in the browser page. The
// text of a field is its bytes before the first NUL: what follows is what
// the program that wrote the record left in its buffer. Only records with
// text from 0x80 up join the sample, for records of ASCII text read alike
// in every page and tell nothing of it.
// ASCII letters as tokens: a capital this far above its small letter. The
// sample counts pairs of ASCII tokens of either case, each case a half-row,
// so that counting a pair takes no more than an index of the two.
inline constexpr unsigned ascii_stride = 32;

// The sample the guess rests on: its letter pairs record by record, the
// bytes from 0x80 up it found, the fields that show them, the shape steps.
// Its owner keeps it for as long as it samples and guesses (the command
// line for one file, the page for the file it holds); start_sample clears
// it, and only the guess's own code reads its members. No member has an
// initializer, so that one in static storage costs nothing before main.
// Every array is bounded where it is filled.
struct text_sample {
    // A record joins only with a text byte from 0x80 up, and joins while
    // fewer than guess_enough are in, and fewer than guess_most_sampled
    // records: each of its 100 text bytes makes at most one pair, and each
    // field one more at its end.
    static constexpr std::size_t most_records = guess_most_sampled;
    static constexpr std::size_t capacity = 2 * guess_enough + text_fields_end - text_fields_begin + 3;
    unsigned char first[capacity];
    unsigned char second[capacity];
    std::uint32_t count;                 // pairs kept
    std::uint32_t ends[most_records];  // where each record's pairs end
    std::uint32_t records;
    std::uint32_t ascii_records;  // passed over: all their text in ASCII
    std::uint64_t looked;         // records looked at, joined or passed over
    // Pairs of ASCII tokens: [x * 64 + y]. In 16 bits: each text byte of
    // the sample's records makes at most one.
    std::uint16_t ascii[4 * ascii_stride * ascii_stride];
    std::uint32_t high;        // text bytes from 0x80 up
    std::uint32_t found[128];  // how often each byte from 0x80 up was found
    // The fields that brought a byte from 0x80 up first, in order; for each
    // such byte, which of them: a reading's sample is a field that shows
    // how it differs from another.
    unsigned char fields[128][title_bytes];
    unsigned char field_lengths[128];
    std::uint32_t field_count;
    unsigned char first_field[128];
    // Bytes from 0x80 up that the sample never held and that a page still
    // in the running reads otherwise than the page named.
    bool unseen_matters[128];
    // The shape steps beside each byte from 0x80 up: the character before it
    // (spaces passed over) to it, and it to the character after it when that
    // is in ASCII; a byte from 0x80 up as itself, ASCII as its shape.
    // The step's first token is kept twice over, and once more when a space
    // came between: a page's table then gives the row of its costs at once.
    // A quarter of a full sample's steps (the shapes beside 128 bytes or so)
    // tell shapes apart as well as more: the pairs tell the rest.
    static constexpr std::size_t shape_capacity = guess_enough / 4;
    std::uint16_t shape_before[shape_capacity];
    unsigned char shape_next[shape_capacity];
    std::uint32_t shape_count;
};

void start_sample(text_sample& sample);
// Adds `count` whole records (114 bytes each) to the sample; returns true
// once it is full (sample_full).
bool sample_records(text_sample& sample, const unsigned char* records, std::size_t count);
// The sample holds text enough (sample_enough), or has looked at
// guess_most_records.
bool sample_full(const text_sample& sample);
// The sample holds guess_enough text bytes from 0x80 up, or
// guess_most_sampled records with such text.
bool sample_enough(const text_sample& sample);
// Whether text byte b, when a record after the sample holds it, may read
// otherwise than the guess showed: a byte from 0x80 up that the sample never
// held and that a page in the running reads otherwise than the page named.
bool unseen_matters(const text_sample& sample, unsigned char b);

// The pages that read the sample's text one way, and how well it fits them.
struct page_reading {
    // The page a guess names for this reading first, then the others that
    // read it alike in the order of codepage_data::pages.
    const codepage* pages[codepage_data::pages.size()];
    std::size_t count;
    // Nats a letter pair, in thousandths: about 2,000 to 3,500 for text in
    // its page, 5,000 and more for bytes that are no text in it. Lower fits
    // better.
    std::uint32_t fit_thousandths;
    // The decimals the figure is shown with: 1, or more where it would
    // otherwise look the same as another reading's.
    unsigned decimals;
    // A field's text that this reading shows otherwise than the best one
    // (the best one: otherwise than the second).
    // Copied from the sample, so that the readings outlive it.
    unsigned char sample[title_bytes];
    std::size_t sample_length;
};

// The readings of the sample: the one the guess names first, then the
// rival an unsure guess names, then the others by fit.
struct page_ranking {
    static constexpr std::size_t most = 6;
    page_reading readings[most];
    std::size_t count;
};

// The page the sample reads best in; `ranking`, when given, gets the
// readings side by side.
page_guess guess_from_sample(text_sample& sample, page_ranking* ranking = nullptr);

// The sample of `count` records, and its guess.
page_guess guess_codepage(const unsigned char* records, std::size_t count);

}  // namespace charset
