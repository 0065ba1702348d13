#include "stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console.hpp"
#include "csv_row.hpp"
#include "digits.hpp"
#include "dir_entry.hpp"
#include "json_row.hpp"
#include "row.hpp"
#include "text_run.hpp"

namespace {

// Whole records per read: big reads are what make the listing cost about as
// much as reading the file.
constexpr std::size_t block_records = 1024;
constexpr std::size_t out_capacity = 64 * 1024;
constexpr std::size_t room = std::max({row_room, text_row_room, json_row_room, csv_row_room});

// Rows are formatted straight into this buffer and leave through the C
// library's stream in large writes, which keeps its line-end handling (or,
// to a Windows console, as characters through the console).
struct output {
    std::FILE* file;
    display shown;
    char* next;
    char* limit;  // flush before a row when past this
    char* begin;
    int error;

    // Rows are whole in every write, so no character is ever cut in two.
    bool write(const char* text, std::size_t length) {
        if (write_text(file, shown, text, length)) return true;
        error = errno != 0 ? errno : EIO;
        return false;
    }

    bool flush() {
        if (error != 0) return false;
        const auto length = static_cast<std::size_t>(next - begin);
        if (length != 0 && !write(begin, length)) return false;
        next = begin;
        return true;
    }

    bool put(const char* text, std::size_t length) {
        if (length > static_cast<std::size_t>(limit - next)) {
            if (!flush()) return false;
            if (length > out_capacity / 2) return write(text, length);  // a very long name
        }
        std::memcpy(next, text, length);
        next += length;
        return true;
    }

    bool put(const char* text) { return put(text, std::strlen(text)); }
};

struct input {
    std::FILE* file;
    unsigned char* block;
    std::size_t have;  // bytes in the block
    bool more;         // a full block was read: the file may go on
    int error;

    // Reads until a block is full, or end of file, or an error; fread itself
    // joins the short reads of pipes.
    void read() {
        errno = 0;
        have = std::fread(block, 1, block_records * dir_entry_bytes, file);
        more = have == block_records * dir_entry_bytes;
        if (!more && std::ferror(file)) error = errno != 0 ? errno : EIO;
    }
};

using row_writer = char* (*)(char* out, const dir_entry& e, const digits::decimal_count& index,
                             const cp437::text_table& text);

char* listing_row(char* out, const dir_entry& e, const digits::decimal_count&, const cp437::text_table&) {
    return format_row(out, e);
}

char* listing_text_row(char* out, const dir_entry& e, const digits::decimal_count&, const cp437::text_table& text) {
    return format_text_row(out, e, text);
}

// The one loop every output shares: each whole record of each block to the
// output's row writer, its text through `text`. Returns false when the
// output failed.
template <row_writer write_row, bool numbered>
bool write_records(input& in, output& out, std::uint64_t& records, const cp437::text_table& text) {
    digits::decimal_count index(records);
    for (;;) {
        const std::size_t whole = in.have / dir_entry_bytes;
        const unsigned char* record = in.block;
        for (std::size_t i = 0; i < whole; ++i, record += dir_entry_bytes) {
            out.next = write_row(out.next, decode_dir_entry(record), index, text);
            if constexpr (numbered) index.next();  // the listing shows no number
            if (out.next > out.limit && !out.flush()) return false;
        }
        if (out.error != 0) return false;
        records += whole;
        if (!in.more) return true;
        in.read();
    }
}

// The table each output writes the records' text through, chosen by what
// the output shows; nullptr for the listing's stored bytes.
const cp437::text_table* text_for(output_format format, display shown, bool utf8) {
    switch (format) {
    case output_format::listing:
        if (shown == display::stored) return utf8 ? &cp437::utf8_table : nullptr;
        return shown == display::utf8 || utf8 ? &cp437::utf8_masked_table : &cp437::ascii_masked_table;
    case output_format::json:
        return shown == display::ascii ? &json_ascii_text : &json_utf8_text;
    case output_format::csv:
        if (shown == display::stored) return &csv_utf8_text;
        return shown == display::utf8 ? &csv_utf8_masked_text : &csv_ascii_text;
    }
    return nullptr;
}

}  // namespace

stream_result stream_records(std::FILE* in_file, std::FILE* out_file, output_format format,
                             const char* name, display shown, bool utf8) {
    // The row writers read up to text_run::read_slack bytes past a record.
    static unsigned char block[block_records * dir_entry_bytes + text_run::read_slack];
    static char out_buffer[out_capacity + room];

    stream_result result{stream_outcome::done, 0, 0, 0};
    input in{in_file, block, 0, false, 0};
    in.read();
    // Opening a directory succeeds on some systems and reading it then fails:
    // to the user that is a file that cannot be opened, as elsewhere.
    if (in.have == 0 && in.error == EISDIR) {
        result.outcome = stream_outcome::not_a_file;
        return result;
    }

    output out{out_file, shown, out_buffer, out_buffer + out_capacity, out_buffer, 0};
    const cp437::text_table* text = text_for(format, shown, utf8);
    bool ok = true;
    switch (format) {
    case output_format::listing:
        ok = out.put("\n** Directory of '") && out.put(name) && out.put("' **\n\n") &&
             out.put("  File   From     To       Date  Time    Size            Title\n"
                     "-------------------------------------------------------------------------------\n") &&
             (text == nullptr ? write_records<listing_row, false>(in, out, result.records, cp437::utf8_table)
                              : write_records<listing_text_row, false>(in, out, result.records, *text));
        if (ok) {
            char count[20 + 8];  // put_decimal may store a word past the digits
            const char* end = digits::put_decimal(count, result.records);
            ok = out.put("\n  ") && out.put(count, static_cast<std::size_t>(end - count)) &&
                 out.put(" entries listed.\n");
        }
        break;
    case output_format::json:
        ok = write_records<format_json_row, true>(in, out, result.records, *text);
        break;
    case output_format::csv:
        ok = out.put(csv_header) && write_records<format_csv_row, true>(in, out, result.records, *text);
        break;
    }
    ok = ok && out.flush();

    if (!ok) {
        result.outcome = stream_outcome::write_failed;
        result.error = out.error;
    } else if (in.error != 0) {
        result.outcome = stream_outcome::read_failed;
        result.error = in.error;
    } else {
        result.partial_bytes = in.have % dir_entry_bytes;
    }
    return result;
}
