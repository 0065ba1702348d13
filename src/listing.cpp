#include "listing.hpp"

#include <cerrno>
#include <cstring>

#include "dir_entry.hpp"
#include "row.hpp"

namespace {

// Whole records per read: big reads are what make the listing cost about as
// much as reading the file.
constexpr std::size_t block_records = 1024;
constexpr std::size_t out_capacity = 64 * 1024;

// Rows are formatted straight into this buffer and leave through the C
// library's stdout in large writes, which keeps its line-end handling.
struct output {
    std::FILE* file;
    char* next;
    char* limit;  // flush before a row when past this
    char* begin;
    int error;

    bool write(const char* text, std::size_t length) {
        errno = 0;
        if (std::fwrite(text, 1, length, file) == length) return true;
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

// Reads until `length` bytes or end of file or an error; fread itself joins
// the short reads of pipes. Returns the bytes read.
std::size_t read_block(std::FILE* in, unsigned char* buffer, std::size_t length, int& error) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, length, in);
    if (got < length && std::ferror(in)) error = errno != 0 ? errno : EIO;
    return got;
}

// The count in decimal at `out`; returns its length.
std::size_t format_count(char* out, std::uint64_t count) {
    char digits[20];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count != 0);
    const auto length = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(out, p, length);
    return length;
}

}  // namespace

listing_result list_directory(std::FILE* in, std::FILE* out_file, const char* name) {
    static unsigned char block[block_records * dir_entry_bytes];
    static char out_buffer[out_capacity + row_room];

    listing_result result{listing_outcome::listed, 0, 0};
    int read_error = 0;
    std::size_t have = read_block(in, block, sizeof block, read_error);
    // Opening a directory succeeds on some systems and reading it then fails:
    // to the user that is a file that cannot be opened, as elsewhere.
    if (have == 0 && read_error == EISDIR) {
        result.outcome = listing_outcome::not_a_file;
        return result;
    }

    output out{out_file, out_buffer, out_buffer + out_capacity, out_buffer, 0};
    bool ok = out.put("\n** Directory of '") && out.put(name) && out.put("' **\n\n") &&
              out.put("  File   From     To       Date  Time    Size            Title\n"
                      "-------------------------------------------------------------------------------\n");

    bool more = have == sizeof block;  // a short read means end of file or an error
    while (ok) {
        const std::size_t whole = have / dir_entry_bytes;
        const unsigned char* record = block;
        for (std::size_t i = 0; i < whole; ++i, record += dir_entry_bytes) {
            out.next = format_row(out.next, decode_dir_entry(record));
            if (out.next > out.limit && !out.flush()) break;
        }
        if (out.error != 0) {
            ok = false;
            break;
        }
        result.rows += whole;
        if (!more) break;
        have = read_block(in, block, sizeof block, read_error);
        more = have == sizeof block;
    }

    if (ok) {
        char count[20];
        ok = out.put("\n  ") && out.put(count, format_count(count, result.rows)) &&
             out.put(" entries listed.\n") && out.flush();
    }

    if (!ok) {
        result.outcome = listing_outcome::write_failed;
        result.error = out.error;
    } else if (read_error != 0) {
        result.outcome = listing_outcome::read_failed;
        result.error = read_error;
    }
    return result;
}
