#include "xlsx.hpp"

#include <cstdlib>
#include <cstring>

#include "digits.hpp"
#include "dir_entry.hpp"
#include "file_name.hpp"
#include "hex.hpp"
#include "stream.hpp"
#include "text_run.hpp"

namespace {

using digits::put_decimal;
using digits::put_literal;

constexpr std::size_t buffer_capacity = 64 * 1024;
// A row's most bytes, its file cells aside: every text byte as a 7-byte
// escape, the raw record, the cells' markup.
constexpr std::size_t row_room = 7 * (from_bytes + to_bytes + title_bytes) + 2 * dir_entry_bytes + 1024;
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
// character for the rest. A ">" is escaped where it would close "]]>",
// and an underscore where it would start an escape: see put_careful_text.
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

bool is_hex(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// An underscore that starts what reads as the escape _xHHHH_ is escaped
// itself, as _x005F_, so that the text arrives as it is. LibreOffice takes
// fewer digits than four for an escape too (_x12_): any run of them counts.
bool starts_escape(const unsigned char* p, std::size_t n) {
    if (n < 4 || p[0] != '_' || (p[1] != 'x' && p[1] != 'X')) return false;
    std::size_t i = 2;
    while (i < n && is_hex(p[i])) ++i;
    return i > 2 && i < n && p[i] == '_';
}

// The n bytes of text at p through `t`, byte by byte, with the two escapes
// that depend on the bytes around: "_x" that may start an escape, and the
// ">" of "]]>".
char* put_careful_text(char* out, const unsigned char* p, std::size_t n, const charset::text_table& t) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b == '_' && starts_escape(p + i, n - i)) {
            out = put_literal(out, "_x005F_");
        } else if (b == '>' && i >= 2 && p[i - 1] == ']' && p[i - 2] == ']') {
            out = put_literal(out, "&gt;");
        } else {
            digits::store_le64(out, t.bytes[b]);
            out += t.length[b];
        }
    }
    return out;
}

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

constexpr char string_start[] = "<c t=\"inlineStr\"><is><t>";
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

// A record's text field as a cell.
template <std::size_t span>
[[gnu::always_inline]] inline char* put_field_cell(char* out, const char* field, const charset::text_table& t, bool careful) {
    char* text = put_literal(out, string_start);
    char* end = careful ? put_careful_text(text, reinterpret_cast<const unsigned char*>(field),
                                           text_length(field, span), t)
                        : text_run::put_field<span, '&', '<'>(text, field, t);
    return put_literal(keep_space(text, end), string_end);
}

// Text that is UTF-8 already (a name by the rule, a page, an error's
// words): the same escapes, and U+FFFE and U+FFFF, which XML cannot carry,
// as _xFFFE_ and _xFFFF_.
char* put_utf8_text(char* out, const char* text, std::size_t n) {
    // Made when quorl is built: a static made at run time would need the
    // C++ runtime's guard.
    static constexpr charset::text_table ascii = cell_text(charset::default_codepage);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == '_' && starts_escape(p + i, n - i)) {
                out = put_literal(out, "_x005F_");
            } else if (b == '>' && i >= 2 && p[i - 1] == ']' && p[i - 2] == ']') {
                out = put_literal(out, "&gt;");
            } else {
                digits::store_le64(out, ascii.bytes[b]);
                out += ascii.length[b];
            }
        } else if (b == 0xef && i + 2 < n && p[i + 1] == 0xbf && (p[i + 2] == 0xbe || p[i + 2] == 0xbf)) {
            out = put_literal(out, p[i + 2] == 0xbe ? "_xFFFE_" : "_xFFFF_");
            i += 2;
        } else {
            *out++ = static_cast<char>(b);
        }
    }
    return out;
}

char* put_string_cell(char* out, const char* text, std::size_t n) {
    char* start = put_literal(out, string_start);
    return put_literal(keep_space(start, put_utf8_text(start, text, n)), string_end);
}

char* put_number_cell(char* out, std::uint64_t v) {
    return put_literal(put_decimal(put_literal(out, "<c><v>"), v), "</v></c>");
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
    return put_literal(put_serial(put_literal(out, "<c s=\"1\"><v>"), t), "</v></c>");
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

char* put_header_cell(char* out, const char* name) {
    out = put_literal(out, "<c t=\"inlineStr\" s=\"2\"><is><t>");
    const std::size_t n = std::strlen(name);
    std::memcpy(out, name, n);
    return put_literal(out + n, "</t></is></c>");
}

char* put_text(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

}  // namespace

struct xlsx_book::stored_row {
    file_row row;
    char* name;
    char* error;
};

xlsx_book::xlsx_book(sink out, bool each, bool raw) : zip_(out), each_(each), raw_(raw) {
    buffer_ = static_cast<char*>(std::malloc(buffer_capacity + row_room));
    next_ = buffer_;
    limit_ = buffer_ + buffer_capacity;
    if (buffer_ == nullptr) failed_ = true;
}

xlsx_book::~xlsx_book() {
    std::free(buffer_);
    std::free(prefix_);
    for (std::size_t i = 0; i < file_count_; ++i) {
        std::free(files_[i].name);
        std::free(files_[i].error);
    }
    std::free(files_);
}

bool xlsx_book::flush() {
    if (failed_) return false;
    const auto n = static_cast<std::size_t>(next_ - buffer_);
    next_ = buffer_;
    if (n != 0 && !zip_.write(buffer_, n)) failed_ = true;
    return !failed_;
}

bool xlsx_book::room(std::size_t n) {
    return n <= static_cast<std::size_t>(limit_ + row_room - next_) || flush();
}

bool xlsx_book::put(const char* text, std::size_t n) {
    if (n > buffer_capacity / 2) return flush() && (zip_.write(text, n) || (failed_ = true, false));
    if (!room(n)) return false;
    std::memcpy(next_, text, n);
    next_ += n;
    return true;
}

bool xlsx_book::begin_sheet(bool files) {
    char name[48];
    char* end = put_decimal(put_literal(name, "xl/worksheets/sheet"), static_cast<std::uint32_t>(++sheets_));
    *put_literal(end, ".xml") = '\0';
    if (!files) ++record_sheets_;
    if (failed_ || !zip_.begin(name)) return failed_ = true, false;
    in_sheet_ = true;
    sheet_rows_ = 0;
    if (!put(sheet_head, sizeof sheet_head - 1) || !room(row_room)) return false;
    char* out = next_;
    unsigned i = 1;
    if (files) {
        for (unsigned width : files_widths) out = put_col(out, i++, width);
    } else {
        if (each_)
            for (const column& c : file_columns) out = put_col(out, i++, c.width);
        for (std::size_t k = 0; k < (raw_ ? 9u : 8u); ++k) out = put_col(out, i++, record_columns[k].width);
    }
    out = put_literal(out, "</cols><sheetData><row>");
    if (files) {
        for (const char* field : file_table_fields) out = put_header_cell(out, field);
    } else {
        if (each_)
            for (const column& c : file_columns) out = put_header_cell(out, c.name);
        for (std::size_t k = 0; k < (raw_ ? 9u : 8u); ++k) out = put_header_cell(out, record_columns[k].name);
    }
    next_ = put_literal(out, "</row>");
    return true;
}

bool xlsx_book::end_sheet() {
    in_sheet_ = false;
    return put("</sheetData></worksheet>", 24) && flush() && (zip_.end() || (failed_ = true, false));
}

bool xlsx_book::set_file(const char* name, std::size_t n, const char* page, const char* guess) {
    bool well_formed = true;
    if (!each_) return true;
    // The name by the rule, then as cell text: at most 5 and then 7 bytes
    // for each of its bytes.
    char* lossless = static_cast<char*>(std::malloc(5 * n + 1));
    const std::size_t need = 7 * 5 * n + 512;
    if (need > prefix_capacity_) {
        std::free(prefix_);
        prefix_ = static_cast<char*>(std::malloc(need));
        prefix_capacity_ = prefix_ == nullptr ? 0 : need;
    }
    if (lossless == nullptr || prefix_ == nullptr) {
        std::free(lossless);
        failed_ = true;
        return true;
    }
    char* at = lossless;
    well_formed = each_name_character(
        reinterpret_cast<const unsigned char*>(name), n,
        [&](char32_t, const unsigned char* p, std::size_t length) {
            std::memcpy(at, p, length);
            at += length;
        },
        [&](unsigned char b) { at = put_name_byte(at, b); });
    char* out = put_string_cell(prefix_, lossless, static_cast<std::size_t>(at - lossless));
    out = put_string_cell(out, page, std::strlen(page));
    out = put_string_cell(out, guess, std::strlen(guess));
    prefix_length_ = static_cast<std::size_t>(out - prefix_);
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
        // With each, the row starts with the file's cells, made once.
        if (each_ && !(put("<row>", 5) && put(prefix_, prefix_length_))) return false;
        if (!room(row_room)) return false;
        char* out = next_;
        if (!each_) out = put_literal(out, "<row>");
        out = put_literal(number.put(put_literal(out, "<c><v>")), "</v></c>");
        out = put_literal(put_decimal(put_literal(out, "<c><v>"), e.file_no), "</v></c>");
        const bool careful = text_needs_care(records + text_fields_begin);
        out = put_field_cell<from_bytes>(out, e.from, t, careful);
        out = put_field_cell<to_bytes>(out, e.to, t, careful);
        out = put_date_cell(out, e.time);
        out = put_literal(put_decimal(put_literal(out, "<c><v>"), e.time), "</v></c>");
        out = put_literal(put_decimal(put_literal(out, "<c><v>"), e.size), "</v></c>");
        out = put_field_cell<title_bytes>(out, e.title, t, careful);
        if (raw_) {
            out = put_literal(out, string_start);
            out = hex::put_bytes<dir_entry_bytes>(out, records);
            out = put_literal(out, string_end);
        }
        next_ = put_literal(out, "</row>");
        number.next();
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

bool xlsx_book::close() {
    if (!in_sheet_ && record_sheets_ == 0 && !begin_sheet(false)) return false;
    if (in_sheet_ && !end_sheet()) return false;
    const unsigned records_sheets = sheets_;
    if (each_) {
        if (!begin_sheet(true)) return false;
        for (std::size_t i = 0; i < file_count_; ++i) {
            const file_row& row = files_[i].row;
            if (sheet_rows_ == xlsx_sheet_rows && !(end_sheet() && begin_sheet(true))) return false;
            // The name by the rule, as the file column writes it.
            char* lossless = static_cast<char*>(std::malloc(5 * row.name_length + 1));
            if (lossless == nullptr) return failed_ = true, false;
            char* at = lossless;
            each_name_character(
                reinterpret_cast<const unsigned char*>(row.name), row.name_length,
                [&](char32_t, const unsigned char* p, std::size_t length) {
                    std::memcpy(at, p, length);
                    at += length;
                },
                [&](unsigned char b) { at = put_name_byte(at, b); });
            const auto lossless_length = static_cast<std::size_t>(at - lossless);
            const std::size_t error_length = std::strlen(row.error);
            const bool fits = room(7 * lossless_length + 7 * error_length + 1024);
            if (fits) {
                char* out = put_literal(next_, "<row>");
                out = put_string_cell(out, lossless, lossless_length);
                out = put_number_cell(out, row.bytes);
                out = put_number_cell(out, row.records);
                out = put_number_cell(out, row.tail_bytes);
                for (const std::int32_t t : {row.first, row.last}) {
                    out = row.records == 0 ? put_string_cell(out, "", 0) : put_date_cell(out, t);
                }
                out = put_string_cell(out, row.page, std::strlen(row.page));
                out = put_string_cell(out, row.guess, std::strlen(row.guess));
                out = put_number_cell(out, row.letters);
                out = put_string_cell(out, row.error, error_length);
                next_ = put_literal(out, "</row>");
                ++sheet_rows_;
            }
            std::free(lossless);
            if (!fits) return false;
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

namespace {

bool memory_write(void* context, const char* data, std::size_t n) {
    auto& m = *static_cast<memory_sink*>(context);
    if (n > m.capacity - m.size) {
        std::size_t more = m.capacity == 0 ? 64 * 1024 : m.capacity;
        while (more < m.size + n) more *= 2;
        char* grown = static_cast<char*>(std::realloc(m.data, more));
        if (grown == nullptr) return false;
        m.data = grown;
        m.capacity = more;
    }
    std::memcpy(m.data + m.size, data, n);
    m.size += n;
    return true;
}

}  // namespace

sink to_memory(memory_sink& m) { return sink{memory_write, &m}; }

void free_memory(memory_sink& m) {
    std::free(m.data);
    m = memory_sink{};
}
