#include "xlsx.hpp"

#include <cstdlib>
#include <cstring>

#include "digits.hpp"
#include "dir_entry.hpp"
#include "file_name.hpp"
#include "hex.hpp"
#include "put_text.hpp"
#include "stream.hpp"
#include "text_run.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

// A row's most bytes, its file cells aside: every text byte as a 7-byte
// escape, the raw record, the cells' markup and references.
constexpr std::size_t sheet_row_room = 7 * (from_bytes + to_bytes + title_bytes) + 2 * dir_entry_bytes + 1024;
// A sheet part stays below zip's 4 GiB for an entry: another begins first.
constexpr std::uint64_t sheet_part_most = std::uint64_t{3} << 30;

constexpr char hex_caps[] = "0123456789ABCDEF";

// The standard's escape of a character XML cannot carry: _xHHHH_.
constexpr charset::byte_text control_escape(unsigned char b) {
    const char text[] = {'_', 'x', '0', '0', hex_caps[b >> 4], hex_caps[b & 15], '_'};
    return charset::text_of(text, 7);
}

// What a byte of text becomes in a cell: XML's own escapes for & and <,
// the standard's _x00HH_ for the controls but tab and line feed (a carriage
// return too, which a parser would otherwise make a line feed), the page's
// character for the rest. The escapes that depend on the bytes around are
// put_cell_text's.
constexpr charset::text_table cell_text(const charset::codepage& page) {
    return charset::make_text_table([&page](unsigned char b) {
        switch (b) {
        case '&': return charset::text_of("&amp;", 5);
        case '<': return charset::text_of("&lt;", 4);
        case '\t': return charset::text_of("\t", 1);
        case '\n': return charset::text_of("\n", 1);
        default: break;
        }
        if (b < 0x20) return control_escape(b);
        return charset::utf8(charset::character(page, b));
    });
}

constexpr bool is_hex(unsigned char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// An underscore that a reader could take as the start of an escape: "_x"
// or "_X" and a hexadecimal digit. Readers differ in what else they ask
// (four digits, a closing underscore, or neither), and the text after it
// may itself end in an escape (a control's), so the first digit decides.
constexpr bool starts_escape(const unsigned char* p, std::size_t n) {
    return n >= 3 && p[0] == '_' && (p[1] | 0x20) == 'x' && is_hex(p[2]);
}

// The one way text goes into a cell, whatever it is read from: the n bytes
// at p, each through `put_byte` (which may take a character's following
// bytes too, moving i), but for the two escapes that depend on the bytes
// around: _x005F_ for an underscore that starts_escape, and &gt; for the
// ">" of "]]>".
template <typename Put>
char* put_cell_text(char* out, const unsigned char* p, std::size_t n, Put put_byte) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b == '_' && starts_escape(p + i, n - i)) {
            out = put_literal(out, "_x005F_");
        } else if (b == '>' && i >= 2 && p[i - 1] == ']' && p[i - 2] == ']') {
            out = put_literal(out, "&gt;");
        } else {
            out = put_byte(out, p, n, i);
        }
    }
    return out;
}

// A record's text: each byte through the page's table.
char* put_careful_text(char* out, const unsigned char* p, std::size_t n, const charset::text_table& t) {
    return put_cell_text(out, p, n, [&t](char* at, const unsigned char* q, std::size_t, std::size_t& i) {
        digits::store_le64(at, t.bytes[q[i]]);
        return at + t.length[q[i]];
    });
}

// Text that is UTF-8 already (a name by the rule, a page, an error's
// words): ASCII through the table, and U+FFFE and U+FFFF, which XML cannot
// carry, as _xFFFE_ and _xFFFF_.
char* put_utf8_text(char* out, const char* text, std::size_t n) {
    // Made when quorl is built: a static made at run time would need the
    // C++ runtime's guard.
    static constexpr charset::text_table ascii = cell_text(charset::default_codepage);
    return put_cell_text(out, reinterpret_cast<const unsigned char*>(text), n,
                         [](char* at, const unsigned char* q, std::size_t length, std::size_t& i) {
                             const unsigned char b = q[i];
                             if (b < 0x80) {
                                 digits::store_le64(at, ascii.bytes[b]);
                                 return at + ascii.length[b];
                             }
                             if (b == 0xef && i + 2 < length && q[i + 1] == 0xbf &&
                                 (q[i + 2] == 0xbe || q[i + 2] == 0xbf)) {
                                 at = q[i + 2] == 0xbe ? put_literal(at, "_xFFFE_") : put_literal(at, "_xFFFF_");
                                 i += 2;
                                 return at;
                             }
                             *at = static_cast<char>(b);
                             return at + 1;
                         });
}

// Room for UTF-8 text of n bytes as cell text.
constexpr std::size_t utf8_text_room(std::size_t n) { return 7 * n + 8; }

// Whether the record's text (its 100 bytes from the title on, what lies
// after a field's NUL too) holds "_x", "_X" or "]>": text that needs
// put_careful_text. Seldom true. Reads up to 16 bytes past the text, which
// the record's time and text_run::read_slack cover.
bool text_needs_care(const unsigned char* text) {
    constexpr std::size_t n = text_fields_end - text_fields_begin;
#ifdef QUORL_TEXT_RUN_SSE2
    __m128i found = _mm_setzero_si128();
    for (std::size_t at = 0; at < n; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1));
        const __m128i x = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')),
                                        _mm_cmpeq_epi8(_mm_or_si128(next, _mm_set1_epi8(0x20)), _mm_set1_epi8('x')));
        const __m128i gt = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(']')), _mm_cmpeq_epi8(next, _mm_set1_epi8('>')));
        found = _mm_or_si128(found, _mm_or_si128(x, gt));
    }
    // Bytes past the text (the time's) count too: they only make it careful.
    return _mm_movemask_epi8(found) != 0;
#else
    using w = text_run::word_chunk;
    std::uint64_t found = 0;
    for (std::size_t at = 0; at < n; at += 8) {
        const std::uint64_t v = digits::load_le64(reinterpret_cast<const char*>(text + at));
        const std::uint64_t next = digits::load_le64(reinterpret_cast<const char*>(text + at + 1));
        found |= (w::exact_zero_bytes(v ^ '_' * w::ones) &
                  (w::exact_zero_bytes((next | 0x20 * w::ones) ^ 'x' * w::ones))) |
                 (w::exact_zero_bytes(v ^ ']' * w::ones) & w::exact_zero_bytes(next ^ '>' * w::ones));
    }
    return found != 0;
#endif
}

// Every row and cell names its place (r="3", r="B3"): readers that go by
// the places alone (Gnumeric, ExcelJS) place nothing without them. A cell
// begins with its place; the rest of it follows.
using row_number = digits::decimal_count;

char* put_row_start(char* out, const row_number& row) {
    return put_literal(row.put(put_literal(out, "<row r=\"")), "\">");
}

// The start of each cell of a row, `<c r="A2"`, made once a row: a cell
// copies it whole and puts in its column.
class places {
public:
    explicit places(const row_number& row) {
        char* end = row.put(digits::put_literal(text_, "<c r=\"A"));
        *end++ = '"';
        length_ = static_cast<std::size_t>(end - text_);
    }
    char* put(char* out, char column) const {
        std::memcpy(out, text_, 16);  // a row's number has at most 7 digits
        out[6] = column;
        return out + length_;
    }

private:
    char text_[7 + 24 + 1];  // row_number::put stores 24 bytes
    std::size_t length_;
};

constexpr char string_start[] = " t=\"inlineStr\"><is><t>";
constexpr char string_end[] = "</t></is></c>";
constexpr char preserve[] = " xml:space=\"preserve\"";

// A text cell whose text starts at `text` and ends at `end`: white space at
// either end is kept by xml:space, given only there.
constexpr std::uint64_t space_bits = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' | std::uint64_t{1} << '\n';
constexpr bool is_space(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 64 && (space_bits >> b & 1) != 0;
}

char* keep_space(char* text, char* end) {
    if (end == text || (!is_space(text[0]) && !is_space(end[-1]))) return end;
    constexpr std::size_t n = sizeof preserve - 1;
    std::memmove(text + n - 1, text - 1, static_cast<std::size_t>(end - text) + 1);  // from the tag's ">"
    std::memcpy(text - 1, preserve, n);
    return end + n;
}

// A record's text field as the rest of a cell.
template <std::size_t span>
[[gnu::always_inline]] inline char* put_field_cell(char* out, const char* field, const charset::text_table& t, bool careful) {
    char* text = put_literal(out, string_start);
    char* end = careful ? put_careful_text(text, reinterpret_cast<const unsigned char*>(field),
                                           text_length(field, span), t)
                        : text_run::put_field<span, '&', '<'>(text, field, t);
    return put_literal(keep_space(text, end), string_end);
}

// UTF-8 text as the rest of a cell; it takes utf8_text_room(n) and this.
constexpr std::size_t string_cell_room = 64;
char* put_string_cell(char* out, const char* text, std::size_t n) {
    char* start = put_literal(out, string_start);
    return put_literal(keep_space(start, put_utf8_text(start, text, n)), string_end);
}

char* put_number_cell(char* out, std::uint64_t v) {
    return put_literal(put_decimal(put_literal(out, "><v>"), v), "</v></c>");
}

// The time as the date serial a spreadsheet counts in, days since
// 1899-12-30 and their fraction in up to 12 decimals. The fraction is
// rounded up, by more than the double a reader parses it into can lose
// (its unit in the last place is 2^-37 days below 65536), so that a reader
// that cuts the time to the second, as LibreOffice does, gets the right
// second too; it is at most a microsecond late.
char* put_serial(char* out, std::int32_t t) {
    // Counted from 24,856 days before 1970, which no time stamp precedes,
    // so that days and seconds are never negative; 1970 is serial 25569.
    constexpr std::uint64_t before = 24856;
    const std::uint64_t since = static_cast<std::uint64_t>(std::int64_t{t} + std::int64_t{before * 86400});
    const auto days = static_cast<std::uint32_t>(since / 86400);
    const auto seconds = static_cast<std::uint32_t>(since % 86400);
    out = put_decimal(out, days + (25569 - static_cast<std::uint32_t>(before)));
    if (seconds == 0) return out;
    const std::uint64_t fraction = (std::uint64_t{seconds} * 1000000000000u + 86399) / 86400 + 8;
    *out = '.';
    const auto high = static_cast<std::uint32_t>(fraction / 100000000);
    digits::put2(out + 1, high / 100);
    digits::put2(out + 3, high % 100);
    digits::store_le64(out + 5, digits::eight_digits(static_cast<std::uint32_t>(fraction % 100000000)) +
                                    digits::ascii_zeros);
    out += 13;
    while (out[-1] == '0') --out;
    return out;
}

char* put_date_cell(char* out, std::int32_t t) {
    return put_literal(put_serial(put_literal(out, " s=\"1\"><v>"), t), "</v></c>");
}

// The columns of each sheet: name and width in characters, sized for the
// field's longest text.
struct column {
    const char* name;
    unsigned width;
};
constexpr column file_columns[] = {{"file", 40}, {"codepage", 9}, {"guess", 8}};
constexpr column record_columns[] = {{"record", 9},    {"file_no", 11}, {"from", 22}, {"to", 42},
                                     {"time", 20},     {"unix_time", 12}, {"size", 12}, {"title", 42},
                                     {"raw", 230}};
constexpr unsigned files_widths[] = {40, 14, 12, 10, 20, 20, 9, 8, 8, 40};

const char sheet_head[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
    "state=\"frozen\"/></sheetView></sheetViews><cols>";

char* put_col(char* out, unsigned i, unsigned width) {
    out = put_decimal(put_literal(out, "<col min=\""), i);
    out = put_decimal(put_literal(out, "\" max=\""), i);
    out = put_decimal(put_literal(out, "\" width=\""), width);
    return put_literal(out, "\" customWidth=\"1\"/>");
}

char* put_header_cell(char* out, char column, const row_number& row, const char* name) {
    out = put_literal(places(row).put(out, column), " t=\"inlineStr\" s=\"2\"><is><t>");
    const std::size_t n = std::strlen(name);
    std::memcpy(out, name, n);
    return put_literal(out + n, "</t></is></c>");
}

// The name by the rule of file_name.hpp, in malloc'd memory; nullptr when
// memory ran out.
char* lossless_name(const char* name, std::size_t n, std::size_t& length, bool& well_formed) {
    char* lossless = static_cast<char*>(std::malloc(5 * n + 1));
    if (lossless == nullptr) return nullptr;
    char* at = lossless;
    well_formed = each_name_character(
        reinterpret_cast<const unsigned char*>(name), n,
        [&](char32_t, const unsigned char* p, std::size_t k) {
            std::memcpy(at, p, k);
            at += k;
        },
        [&](unsigned char b) { at = put_name_byte(at, b); });
    length = static_cast<std::size_t>(at - lossless);
    return lossless;
}

bool write_to_zip(void* to, const char* text, std::size_t n) { return static_cast<zip_writer*>(to)->write(text, n); }

}  // namespace

struct xlsx_book::stored_row {
    file_row row;
    char* name;
    char* error;
};

xlsx_book::xlsx_book(sink out, bool each, bool raw, bool files_only)
    : zip_(out), out_(sink{write_to_zip, &zip_}), each_(each || files_only), raw_(raw), files_only_(files_only) {}

xlsx_book::~xlsx_book() {
    std::free(prefix_);
    for (std::size_t i = 0; i < file_count_; ++i) {
        std::free(files_[i].name);
        std::free(files_[i].error);
    }
    std::free(files_);
}

bool xlsx_book::put(const char* text, std::size_t n) {
    return !failed_ && (out_.put(text, n) || (failed_ = true, false));
}

char* xlsx_book::reserve(std::size_t n) {
    char* at = failed_ ? nullptr : out_.reserve(n);
    if (at == nullptr) failed_ = true;
    return at;
}

bool xlsx_book::begin_sheet(bool files) {
    char name[48];
    char* end = put_decimal(put_literal(name, "xl/worksheets/sheet"), static_cast<std::uint32_t>(++sheets_));
    *put_literal(end, ".xml") = '\0';
    if (!files) ++record_sheets_;
    if (failed_ || !zip_.begin(name)) return failed_ = true, false;
    in_sheet_ = true;
    sheet_rows_ = 0;
    const row_number header(1);
    char* out = reserve(sizeof sheet_head + sheet_row_room);
    if (out == nullptr) return false;
    out = put_literal(out, sheet_head);
    unsigned i = 1;
    if (files) {
        for (unsigned width : files_widths) out = put_col(out, i++, width);
    } else {
        if (each_)
            for (const column& c : file_columns) out = put_col(out, i++, c.width);
        for (std::size_t k = 0; k < (raw_ ? 9u : 8u); ++k) out = put_col(out, i++, record_columns[k].width);
    }
    out = put_row_start(put_literal(out, "</cols><sheetData>"), header);
    char place = 'A';
    if (files) {
        for (const char* field : file_table_fields) out = put_header_cell(out, place++, header, field);
    } else {
        if (each_)
            for (const column& c : file_columns) out = put_header_cell(out, place++, header, c.name);
        for (std::size_t k = 0; k < (raw_ ? 9u : 8u); ++k)
            out = put_header_cell(out, place++, header, record_columns[k].name);
    }
    out_.done(put_literal(out, "</row>"));
    row_ = row_number(2);
    return true;
}

bool xlsx_book::end_sheet() {
    in_sheet_ = false;
    return put("</sheetData></worksheet>", 24) && (out_.flush() || (failed_ = true, false)) &&
           (zip_.end() || (failed_ = true, false));
}

bool xlsx_book::set_file(const char* name, std::size_t n, const char* page, const char* guess) {
    if (!each_) return true;
    // The three cells, but for their places, made once for all the file's
    // rows.
    bool well_formed = true;
    std::size_t length = 0;
    char* lossless = lossless_name(name, n, length, well_formed);
    const std::size_t page_length = std::strlen(page), guess_length = std::strlen(guess);
    const std::size_t need = utf8_text_room(length) + utf8_text_room(page_length) + utf8_text_room(guess_length) +
                             3 * string_cell_room;
    if (lossless != nullptr && need > prefix_capacity_) {
        std::free(prefix_);
        prefix_ = static_cast<char*>(std::malloc(need));
        prefix_capacity_ = prefix_ == nullptr ? 0 : need;
    }
    if (lossless == nullptr || prefix_ == nullptr) {
        std::free(lossless);
        failed_ = true;
        return well_formed;
    }
    char* out = put_string_cell(prefix_, lossless, length);
    prefix_ends_[0] = static_cast<std::size_t>(out - prefix_);
    out = put_string_cell(out, page, page_length);
    prefix_ends_[1] = static_cast<std::size_t>(out - prefix_);
    out = put_string_cell(out, guess, guess_length);
    prefix_ends_[2] = static_cast<std::size_t>(out - prefix_);
    std::free(lossless);
    return well_formed;
}

bool xlsx_book::add_records(const unsigned char* records, std::size_t count, std::uint64_t index,
                            const charset::codepage& page, file_summary& s) {
    if (table_page_ != &page) {
        table_ = cell_text(page);
        table_page_ = &page;
    }
    const charset::text_table& t = table_;
    digits::decimal_count number(index);
    const std::size_t room = sheet_row_room + (each_ ? prefix_ends_[2] + 3 * 32 : 0);
    // A sheet begins where the last is full; the rows up to then go without
    // a check each. A part is checked against zip's limit between blocks,
    // which are far smaller than the room left under it.
    std::uint64_t sheet_left = 0;
    for (std::size_t i = 0; i < count; ++i, records += dir_entry_bytes) {
        if (sheet_left == 0) {
            if (!in_sheet_ || sheet_rows_ == xlsx_sheet_rows || zip_.entry_size() > sheet_part_most) {
                if (in_sheet_ && !end_sheet()) return false;
                if (!begin_sheet(false)) return false;
            }
            sheet_left = xlsx_sheet_rows - sheet_rows_;
        }
        --sheet_left;
        const dir_entry e = decode_dir_entry(records);
        char* out = reserve(room);
        if (out == nullptr) return false;
        out = put_row_start(out, row_);
        const places place(row_);
        char column = 'A';
        if (each_) {
            // The file's cells, made once, each after its place.
            std::size_t from = 0;
            for (const std::size_t to : prefix_ends_) {
                out = place.put(out, column++);
                std::memcpy(out, prefix_ + from, to - from);
                out += to - from;
                from = to;
            }
        }
        out = put_literal(number.put(put_literal(place.put(out, column), "><v>")), "</v></c>");
        out = put_number_cell(place.put(out, static_cast<char>(column + 1)), e.file_no);
        const bool careful = text_needs_care(records + text_fields_begin);
        out = put_field_cell<from_bytes>(place.put(out, static_cast<char>(column + 2)), e.from, t, careful);
        out = put_field_cell<to_bytes>(place.put(out, static_cast<char>(column + 3)), e.to, t, careful);
        out = put_date_cell(place.put(out, static_cast<char>(column + 4)), e.time);
        out = put_literal(put_decimal(put_literal(place.put(out, static_cast<char>(column + 5)), "><v>"), e.time),
                          "</v></c>");
        out = put_literal(put_decimal(put_literal(place.put(out, static_cast<char>(column + 6)), "><v>"), e.size),
                          "</v></c>");
        out = put_field_cell<title_bytes>(place.put(out, static_cast<char>(column + 7)), e.title, t, careful);
        if (raw_) {
            out = put_literal(place.put(out, static_cast<char>(column + 8)), string_start);
            out = hex::put_bytes<dir_entry_bytes>(out, records);
            out = put_literal(out, string_end);
        }
        out_.done(put_literal(out, "</row>"));
        number.next();
        row_.next();
        ++sheet_rows_;
        if (e.time < s.first) s.first = e.time;
        if (e.time > s.last) s.last = e.time;
    }
    s.records += count;
    return !failed_;
}

bool xlsx_book::add_file(const file_row& row) {
    if (file_count_ == file_capacity_) {
        const std::size_t more = file_capacity_ == 0 ? 64 : 2 * file_capacity_;
        auto* grown = static_cast<stored_row*>(std::realloc(files_, more * sizeof(stored_row)));
        if (grown == nullptr) return failed_ = true, false;
        files_ = grown;
        file_capacity_ = more;
    }
    stored_row& r = files_[file_count_];
    r.row = row;
    const std::size_t error_length = std::strlen(row.error);
    r.name = static_cast<char*>(std::malloc(row.name_length + 1));
    r.error = static_cast<char*>(std::malloc(error_length + 1));
    if (r.name == nullptr || r.error == nullptr) {
        std::free(r.name);
        std::free(r.error);
        return failed_ = true, false;
    }
    std::memcpy(r.name, row.name, row.name_length);
    r.name[row.name_length] = '\0';
    std::memcpy(r.error, row.error, error_length + 1);
    r.row.name = r.name;
    r.row.error = r.error;
    ++file_count_;
    return true;
}

bool xlsx_book::put_file_row(const file_row& row) {
    bool well_formed = true;
    std::size_t length = 0;
    char* lossless = lossless_name(row.name, row.name_length, length, well_formed);
    if (lossless == nullptr) return failed_ = true, false;
    const std::size_t page_length = std::strlen(row.page), guess_length = std::strlen(row.guess),
                      error_length = std::strlen(row.error);
    // Every cell's room counted from what it holds, here where it is written.
    char* out = reserve(utf8_text_room(length) + utf8_text_room(page_length) + utf8_text_room(guess_length) +
                        utf8_text_room(error_length) + 10 * (string_cell_room + 64));
    if (out != nullptr) {
        char column = 'A';
        out = put_row_start(out, row_);
        const places place(row_);
        out = put_string_cell(place.put(out, column++), lossless, length);
        out = put_number_cell(place.put(out, column++), row.bytes);
        out = put_number_cell(place.put(out, column++), row.records);
        out = put_number_cell(place.put(out, column++), row.tail_bytes);
        // A file with no records has no dates: the cells stay empty.
        for (const std::int32_t t : {row.first, row.last}) {
            if (row.records != 0) out = put_date_cell(place.put(out, column), t);
            ++column;
        }
        out = put_string_cell(place.put(out, column++), row.page, page_length);
        out = put_string_cell(place.put(out, column++), row.guess, guess_length);
        out = put_number_cell(place.put(out, column++), row.letters);
        out = put_string_cell(place.put(out, column), row.error, error_length);
        out_.done(put_literal(out, "</row>"));
        row_.next();
        ++sheet_rows_;
    }
    std::free(lossless);
    return out != nullptr;
}

bool xlsx_book::close() {
    if (!files_only_ && !in_sheet_ && record_sheets_ == 0 && !begin_sheet(false)) return false;
    if (in_sheet_ && !end_sheet()) return false;
    const unsigned records_sheets = sheets_;
    if (each_) {
        if (!begin_sheet(true)) return false;
        for (std::size_t i = 0; i < file_count_; ++i) {
            if (sheet_rows_ == xlsx_sheet_rows && !(end_sheet() && begin_sheet(true))) return false;
            if (!put_file_row(files_[i].row)) return false;
        }
        if (!end_sheet()) return false;
    }

    // The package's parts that name the sheets.
    const std::size_t room_needed = 1024 + 256 * static_cast<std::size_t>(sheets_);
    char* part = static_cast<char*>(std::malloc(room_needed));
    if (part == nullptr) return failed_ = true, false;
    auto write_part = [&](const char* name, const char* end) {
        return zip_.begin(name) && zip_.write(part, static_cast<std::size_t>(end - part)) && zip_.end();
    };
    const char xml_head[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    char* out = put_literal(part, xml_head);
    out = put_literal(out,
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/styles.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    for (unsigned i = 1; i <= sheets_; ++i) {
        out = put_decimal(put_literal(out, "<Override PartName=\"/xl/worksheets/sheet"), i);
        out = put_literal(out, ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                               "worksheet+xml\"/>");
    }
    bool ok = write_part("[Content_Types].xml", put_literal(out, "</Types>"));

    out = put_literal(part, xml_head);
    out = put_literal(out,
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    ok = ok && write_part("_rels/.rels", out);

    out = put_literal(part, xml_head);
    out = put_literal(out,
                      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");
    for (unsigned i = 1; i <= sheets_; ++i) {
        const bool files = i > records_sheets;
        const unsigned k = files ? i - records_sheets : i;
        out = put_text(put_literal(out, "<sheet name=\""), files ? "Files" : "Records");
        if (k > 1) out = put_decimal(put_literal(out, " "), k);
        out = put_decimal(put_literal(out, "\" sheetId=\""), i);
        out = put_decimal(put_literal(out, "\" r:id=\"rId"), i);
        out = put_literal(out, "\"/>");
    }
    ok = ok && write_part("xl/workbook.xml", put_literal(out, "</sheets></workbook>"));

    out = put_literal(part, xml_head);
    out = put_literal(out, "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (unsigned i = 1; i <= sheets_ + 1; ++i) {
        out = put_decimal(put_literal(out, "<Relationship Id=\"rId"), i);
        if (i <= sheets_) {
            out = put_literal(out, "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                   "worksheet\" Target=\"worksheets/sheet");
            out = put_literal(put_decimal(out, i), ".xml\"/>");
        } else {
            out = put_literal(out, "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                   "styles\" Target=\"styles.xml\"/>");
        }
    }
    ok = ok && write_part("xl/_rels/workbook.xml.rels", put_literal(out, "</Relationships>"));

    // Style 1: the date and time; style 2: the header's bold.
    out = put_literal(part, xml_head);
    out = put_literal(out,
                      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
                      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                      "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                      "</cellStyleXfs><cellXfs count=\"3\">"
                      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                      "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                      "applyNumberFormat=\"1\"/>"
                      "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
                      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                      "</cellStyles></styleSheet>");
    ok = ok && write_part("xl/styles.xml", out);
    std::free(part);
    if (!ok || !zip_.finish()) failed_ = true;
    return !failed_;
}

void xlsx_records(record_reader& in, xlsx_book& book, const charset::codepage& page, file_summary& s,
                  stream_result& result) {
    result = stream_result{stream_outcome::done, 0, 0, 0};
    for (;;) {
        const std::size_t whole = in.have / dir_entry_bytes;
        if (in.watch_from != 0) in.watch(s.records + 1, whole);
        if (!book.add_records(in.block, whole, s.records, page, s)) {
            result.outcome = stream_outcome::write_failed;
            break;
        }
        if (!in.more || in.error != 0) break;
        in.read();
    }
    result.records = s.records;
    if (result.outcome == stream_outcome::write_failed) return;
    if (in.error != 0) {
        result.outcome = stream_outcome::read_failed;
        result.error = in.error;
    } else {
        result.partial_bytes = in.have % dir_entry_bytes;
    }
}
