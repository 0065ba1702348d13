// Differential checks of two paths the listing fuzzer does not take: the
// exports' loops with --each's file fields before every line, against the
// same export without them; and the --utf8 listing, against what printf
// makes of the stored bytes with each byte then shown as its character.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dir_entry.hpp"
#include "frame.hpp"
#include "printf_row.hpp"
#include "stream_file.hpp"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

// Everything a stream writes for `records` with `spec`, through a reader
// as a run makes it.
std::string streamed(const std::string& records, const output_spec& spec, const char* name) {
    std::FILE* in = fmemopen(const_cast<char*>(records.data()), records.size(), "rb");
    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    require(in != nullptr && out != nullptr, "memory streams");
    const stream_result result = stream_records(in, out, spec, name);
    std::fclose(in);
    std::fclose(out);
    require(result.outcome == stream_outcome::done, "outcome");
    std::string text(written, written_size);
    std::free(written);
    return text;
}

// The first bytes name the file (any bytes, up to a few thousand: a long
// path), the rest are the records.
void check_prefix(const std::string& name, const std::string& records, unsigned variant) {
    const charset::codepage& page = codepage_data::pages[variant % codepage_data::pages.size()];
    const output_format format = variant % 2 == 0 ? output_format::json : output_format::csv;
    const display shown = variant % 3 == 0 ? display::ascii : variant % 3 == 1 ? display::utf8 : display::stored;
    output_spec spec;
    spec.format = format;
    spec.shown = shown;
    spec.page = &page;
    spec.style.raw = variant % 5 == 0;
    spec.style.escape_formulas = variant % 7 == 0 && format == output_format::csv;
    spec.header = false;
    const std::string plain = streamed(records, spec, "x");

    line_buffer prefix;
    std::size_t length = 0;
    bool well_formed = true;
    spec.style.files = true;
    const guess_state guess = static_cast<guess_state>(variant % 4);
    require(frame_file_prefix(prefix, length, format, name.c_str(), page, guess, spec.style, shown, well_formed),
            "prefix");
    spec.prefix = prefix.text;
    spec.prefix_length = length;
    const std::string with = streamed(records, spec, name.c_str());

    // Each line of the plain export with the prefix before it (in JSON in
    // place of the "{" it opens with). A CSV line ends at a line feed
    // outside quotes: a text field may hold one.
    std::string expected;
    const std::string fields(prefix.text, length);
    const std::size_t skip = format == output_format::json ? 1 : 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == '"') quoted = !quoted;
        if (plain[i] != '\n' || (quoted && format == output_format::csv)) continue;
        expected += fields + plain.substr(start + skip, i + 1 - start - skip);
        start = i + 1;
    }
    require(start == plain.size(), "a line without its end");
    require(with == expected, "prefixed lines");
}

// The --utf8 row: the bytes printf makes, each byte of the row then shown
// as the screen character of `page` (its columns are bytes, and so
// characters, since each byte is one), the line end kept.
void check_utf8_rows(const std::string& records, unsigned variant) {
    const charset::codepage& page = codepage_data::pages[variant % codepage_data::pages.size()];
    output_spec spec;
    spec.shown = display::utf8;
    spec.page = &page;
    const std::string listed = streamed(records, spec, "u.dir");
    std::string expected = "\n** Directory of 'u.dir' **\n\n"
                           "  File   From     To       Date  Time    Size            Title\n" +
                           std::string(79, '-') + "\n";
    const std::size_t whole = records.size() / dir_entry_bytes;
    for (std::size_t r = 0; r < whole; ++r) {
        unsigned char copy[dir_entry_bytes + 16] = {};
        std::memcpy(copy, records.data() + r * dir_entry_bytes, dir_entry_bytes);
        const std::string row = printf_row(decode_dir_entry(copy));
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            char text[4];
            const char* end = put_utf8(text, charset::screen_character(page, static_cast<unsigned char>(row[i])));
            expected.append(text, static_cast<std::size_t>(end - text));
        }
        expected += '\n';
    }
    expected += "\n  " + std::to_string(whole) + " entries listed.\n";
    require(listed == expected, "--utf8 listing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned variant = data[0];
    // A name of up to 16,383 bytes (no NUL: a C string), then the records.
    const std::size_t name_length = std::min<std::size_t>(size - 3, (std::size_t{data[1]} << 6 | data[2] >> 2));
    std::string name;
    for (std::size_t i = 0; i < name_length; ++i) name += data[3 + i] == 0 ? '0' : static_cast<char>(data[3 + i]);
    const std::string records(reinterpret_cast<const char*>(data) + 3 + name_length, size - 3 - name_length);
    if (records.empty()) return 0;  // fmemopen wants at least one byte
    check_prefix(name, records, variant);
    check_utf8_rows(records, variant);
    return 0;
}
