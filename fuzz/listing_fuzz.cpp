// Feeds arbitrary bytes through the whole listing and through the row
// formatter, and stops at the first byte that differs from what printf makes;
// then through both exports, checking their shape.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "dir_entry.hpp"
#include "stream_file.hpp"
#include "printf_row.hpp"
#include "listing.hpp"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

void check_rows(const unsigned char* data, std::size_t size) {
    for (std::size_t at = 0; at + dir_entry_bytes <= size; at += dir_entry_bytes) {
        const dir_entry e = decode_dir_entry(data + at);
        char row[row_room];
        const char* end = format_row(row, e);
        require(std::string(static_cast<const char*>(row), end) == printf_row(e), "row");
    }
}

// On a plain terminal every byte of the text that is not printable ASCII
// shows as '?': the listing is then what printf makes of the records with
// their text so changed. The record is copied with room after it, as the
// formatter may read past it.
std::string ascii_row(const unsigned char* record) {
    unsigned char copy[dir_entry_bytes + 16] = {};
    std::memcpy(copy, record, dir_entry_bytes);
    for (std::size_t i = text_fields_begin; i < text_fields_end; ++i)
        if (copy[i] != 0 && (copy[i] < 0x20 || copy[i] > 0x7e)) copy[i] = '?';
    return printf_row(decode_dir_entry(copy));
}

void check_listing(const unsigned char* data, std::size_t size, display shown) {
    std::string expected = "\n** Directory of 'fuzz.dir' **\n\n"
                           "  File   From     To       Date  Time    Size            Title\n" +
                           std::string(79, '-') + "\n";
    for (std::size_t at = 0; at + dir_entry_bytes <= size; at += dir_entry_bytes)
        expected += shown == display::ascii ? ascii_row(data + at) : printf_row(decode_dir_entry(data + at));
    expected += "\n  " + std::to_string(size / dir_entry_bytes) + " entries listed.\n";

    std::FILE* in = fmemopen(const_cast<unsigned char*>(data), size, "rb");
    char* listed = nullptr;
    std::size_t listed_size = 0;
    std::FILE* out = open_memstream(&listed, &listed_size);
    require(in != nullptr && out != nullptr, "memory streams");
    output_spec spec;
    spec.shown = shown;
    const stream_result result = stream_records(in, out, spec, "fuzz.dir");
    std::fclose(in);
    std::fclose(out);
    require(result.outcome == stream_outcome::done, "outcome");
    require(result.records == size / dir_entry_bytes, "count");
    require(std::string(listed, listed_size) == expected, "listing");
    std::free(listed);
}

// What a guess of the page must be, whatever the text, and its readings
// side by side.
void check_guess(const unsigned char* data, std::size_t size) {
    charset::text_sample sample;
    charset::start_sample(sample);
    charset::sample_records(sample, data, size / dir_entry_bytes);
    charset::page_ranking ranking;
    const charset::page_guess guess = charset::guess_from_sample(sample, &ranking);
    require(guess.letters <= size, "more letters than bytes");
    require(guess.sure == (guess.other == nullptr), "an unsure guess names no other page");
    require(guess.other == nullptr || guess.other != guess.page, "the other page is the one guessed");
    require((guess.page == nullptr) == (ranking.count == 0), "readings of ASCII text");
    require(ranking.count == 0 || ranking.readings[0].pages[0] == guess.page, "the page named is not the first");
    std::size_t pages = 0;
    for (std::size_t i = 0; i < ranking.count; ++i) pages += ranking.readings[i].count;
    require(ranking.count == 0 || ranking.count == charset::page_ranking::most || pages == codepage_data::pages.size(),
            "a page in no reading");
}

// The exports of the same bytes: one line per whole record, and in JSON no
// control byte but the line ends. Under ASan this also guards the word
// stores that run past each line's end.
void check_exports(const unsigned char* data, std::size_t size) {
    // Each input on one of the pages, so that all of them are tried.
    const charset::codepage& page = codepage_data::pages[size % codepage_data::pages.size()];
    // JSON as for a pipe and for a plain terminal (pure ASCII); CSV for a
    // UTF-8 terminal (control bytes as glyphs) and for a plain one (pure
    // ASCII).
    const std::pair<output_format, display> outputs[] = {{output_format::json, display::stored},
                                                         {output_format::json, display::ascii},
                                                         {output_format::csv, display::utf8},
                                                         {output_format::csv, display::ascii}};
    for (const auto& [format, shown] : outputs) {
        std::FILE* in = fmemopen(const_cast<unsigned char*>(data), size, "rb");
        char* written = nullptr;
        std::size_t written_size = 0;
        std::FILE* out = open_memstream(&written, &written_size);
        require(in != nullptr && out != nullptr, "memory streams");
        output_spec spec;
        spec.format = format;
        spec.shown = shown;
        spec.page = &page;
        // Every other input with the spreadsheet's options and the raw record.
        if (size % 2 == 1) {
            spec.style.raw = true;
            if (format == output_format::csv) {
                spec.style.separator = ';';
                spec.style.escape_formulas = true;
                spec.style.bom = shown != display::ascii;  // the mark is beyond ASCII
            }
        }
        const stream_result result = stream_records(in, out, spec, "fuzz.dir");
        std::fclose(in);
        std::fclose(out);
        const std::string text(written, written_size);
        std::free(written);
        require(result.outcome == stream_outcome::done, "export outcome");
        require(result.records == size / dir_entry_bytes, "export count");
        require(result.partial_bytes == size % dir_entry_bytes, "export partial");
        if (shown == display::ascii) {
            for (const char c : text) require(static_cast<unsigned char>(c) < 0x80, "beyond ASCII for a plain terminal");
        }
        if (format == output_format::json) {
            std::size_t lines = 0;
            for (const char c : text) {
                const auto b = static_cast<unsigned char>(c);
                require(b >= 0x20 || b == '\n', "raw control byte in JSON");
                require(b != 0x7f, "raw DEL in JSON");
                lines += b == '\n';
            }
            require(lines == result.records, "JSON lines");
        } else {
            // On a terminal the only control bytes are the CR LF line ends.
            std::size_t lines = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto b = static_cast<unsigned char>(text[i]);
                if (b == '\r') require(i + 1 < text.size() && text[i + 1] == '\n', "lone CR in CSV");
                if (b == '\n') ++lines;
                else require(b >= 0x20 || b == '\r', "raw control byte in CSV on a terminal");
            }
            require(lines == result.records + 1, "CSV lines");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_rows(data, size);
    if (size < dir_entry_bytes) {
        // Short inputs still exercise the formatter, as the start of a record.
        unsigned char record[dir_entry_bytes] = {};
        std::memcpy(record, data, size);
        check_rows(record, sizeof record);
    }
    if (size > 0) {  // fmemopen wants at least one byte
        check_listing(data, size, display::stored);
        check_listing(data, size, display::ascii);
        check_exports(data, size);
    }
    // Every third input with its page guessed.
    if (size % 3 == 0) check_guess(data, size);
    return 0;
}
