// The workbook against the JSON lines: random records and a random name
// (long ones too) written through xlsx_book as the page writes it, then
// unzipped, every part's CRC-32 checked, each row and cell found at its
// place, and each text cell decoded as the standard says (XML's escapes,
// then _xHHHH_) and compared with the same text as the JSON row writer
// and the file fields write it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "charset.hpp"
#include "dir_entry.hpp"
#include "frame.hpp"
#include "json_row.hpp"
#include "memory_sink.hpp"
#include "text_run.hpp"
#include "utf8.hpp"
#include "xlsx.hpp"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The zip's parts by name, each read by its local header alone, as a
// reader that reads the entries in turn does.
std::map<std::string, std::string> unzip(const std::string& zip) {
    std::map<std::string, std::string> parts;
    std::size_t at = 0;
    while (at + 30 <= zip.size() && le(zip, at, 4) == 0x04034b50) {
        require(le(zip, at + 8, 2) == 0, "stored");
        const std::uint32_t crc = le(zip, at + 14, 4), size = le(zip, at + 18, 4);
        const std::size_t name_length = le(zip, at + 26, 2), extra = le(zip, at + 28, 2);
        const std::size_t data = at + 30 + name_length + extra;
        require(size == le(zip, at + 22, 4) && data + size <= zip.size(), "sizes");
        std::string part = zip.substr(data, size);
        require(crc32(0, reinterpret_cast<const unsigned char*>(part.data()), size) == crc, "CRC-32");
        parts[zip.substr(at + 30, name_length)] = part;
        at = data + size;
    }
    require(at + 4 <= zip.size() && le(zip, at, 4) == 0x02014b50, "the central directory follows the parts");
    return parts;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

void append_utf8(std::string& out, std::uint32_t c) {
    char text[4];
    out.append(text, static_cast<std::size_t>(put_utf8(text, static_cast<char32_t>(c)) - text));
}

// A cell's text as a reader that follows the standard gets it.
std::string cell_text(const std::string& xml) {
    std::string unescaped;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] != '&') {
            unescaped += xml[i];
            continue;
        }
        const std::size_t end = xml.find(';', i);
        require(end != std::string::npos, "an entity ends");
        const std::string name = xml.substr(i + 1, end - i - 1);
        require(name == "amp" || name == "lt" || name == "gt", "a known entity");
        unescaped += name == "amp" ? '&' : name == "lt" ? '<' : '>';
        i = end;
    }
    std::string text;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        if (unescaped.compare(i, 2, "_x") == 0 && i + 6 < unescaped.size() && is_hex(unescaped[i + 2]) &&
            is_hex(unescaped[i + 3]) && is_hex(unescaped[i + 4]) && is_hex(unescaped[i + 5]) &&
            unescaped[i + 6] == '_') {
            append_utf8(text, static_cast<std::uint32_t>(std::strtoul(unescaped.substr(i + 2, 4).c_str(), nullptr, 16)));
            i += 6;
        } else {
            text += unescaped[i];
        }
    }
    return text;
}

// The string value of `key` in a JSON line quorl wrote.
std::string json_value(const std::string& line, const char* key) {
    const std::string marker = std::string("\"") + key + "\":\"";
    std::size_t i = line.find(marker);
    require(i != std::string::npos, "a JSON field");
    std::string text;
    for (i += marker.size(); line[i] != '"'; ++i) {
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        const char e = line[++i];
        if (e == 'u') {
            std::uint32_t c = static_cast<std::uint32_t>(std::strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16));
            i += 4;
            if (c >= 0xd800 && c < 0xdc00) {  // a pair: the second half follows
                const auto low = static_cast<std::uint32_t>(std::strtoul(line.substr(i + 3, 4).c_str(), nullptr, 16));
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 6;
            }
            append_utf8(text, c);
        } else {
            text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
        }
    }
    return text;
}

// Each row of a sheet: its cells' texts by column letter, the rows and
// cells checked to stand at their places.
std::vector<std::map<char, std::string>> sheet_rows(const std::string& xml) {
    std::vector<std::map<char, std::string>> rows;
    std::size_t at = 0;
    while ((at = xml.find("<row r=\"", at)) != std::string::npos) {
        const std::string number = std::to_string(rows.size() + 1);
        require(xml.compare(at + 8, number.size() + 2, number + "\">") == 0, "the row's place");
        const std::size_t end = xml.find("</row>", at);
        require(end != std::string::npos, "a row ends");
        std::map<char, std::string> cells;
        char column = 'A';
        for (std::size_t c = xml.find("<c r=\"", at); c != std::string::npos && c < end;
             c = xml.find("<c r=\"", c + 1)) {
            // A cell may be left out (an empty date), never put out of order.
            require(xml[c + 6] >= column && xml.compare(c + 7, number.size() + 1, number + "\"") == 0,
                    "the cell's place");
            column = xml[c + 6];
            const std::size_t close = xml.find("</c>", c);
            const std::size_t t = xml.find("<t", c);
            if (t < close) {
                const std::size_t from = xml.find('>', t) + 1;
                cells[column] = cell_text(xml.substr(from, xml.find("</t>", from) - from));
            }
            ++column;
        }
        rows.push_back(cells);
        at = end;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned variant = data[0];
    // A name of up to 65,535 bytes, in one run of sixteen made past
    // 100,000 by repeating it, then the records.
    std::size_t name_length = std::min<std::size_t>(size - 3, std::size_t{data[1]} << 8 | data[2]);
    std::string name;
    for (std::size_t i = 0; i < name_length; ++i) name += data[3 + i] == 0 ? '0' : static_cast<char>(data[3 + i]);
    if ((variant & 0x78) == 0x78 && !name.empty())
        while (name.size() < 100000) name += name;
    const std::size_t whole = (size - 3 - name_length) / dir_entry_bytes;
    std::vector<unsigned char> records(data + 3 + name_length, data + 3 + name_length + whole * dir_entry_bytes);
    records.resize(records.size() + text_run::read_slack);
    const charset::codepage& page = codepage_data::pages[variant % codepage_data::pages.size()];

    memory_sink m;
    {
        xlsx_book book(to_memory(m), true, (variant & 0x80) != 0);
        book.set_file(name.data(), name.size(), page.name, "given");
        file_summary s;
        require(book.add_records(records.data(), whole, 0, page, s), "records written");
        file_row row;
        row.name = name.data();
        row.name_length = name.size();
        row.records = s.records;
        row.first = s.first;
        row.last = s.last;
        row.page = page.name;
        row.guess = "given";
        require(book.add_file(row), "the file's row");
        require(book.close(), "the workbook closed");
    }
    const auto parts = unzip(m.bytes);

    // The file's name as the JSON file field gives it.
    line_buffer prefix;
    std::size_t length = 0;
    bool well_formed = true;
    export_style style;
    style.files = true;
    require(frame_file_prefix(prefix, length, output_format::json, name.c_str(), page, guess_state::given, style,
                              display::stored, well_formed),
            "prefix");
    const std::string file = json_value(std::string(prefix.text, length), "file");

    const auto records_sheet = sheet_rows(parts.at("xl/worksheets/sheet1.xml"));
    require(records_sheet.size() == whole + 1, "a row for each record");
    const charset::text_table table = json_text(page);
    std::vector<char> line(json_row_room);
    for (std::size_t r = 0; r < whole; ++r) {
        const dir_entry e = decode_dir_entry(records.data() + r * dir_entry_bytes);
        const char* end = format_json_row(line.data(), e, digits::decimal_count(r), table, export_style{});
        const std::string json(line.data(), static_cast<std::size_t>(end - line.data()));
        const auto& cells = records_sheet[r + 1];
        require(cells.at('A') == file, "file");
        require(cells.at('F') == json_value(json, "from"), "from");
        require(cells.at('G') == json_value(json, "to"), "to");
        require(cells.at('K') == json_value(json, "title"), "title");
    }
    const auto files_sheet = sheet_rows(parts.at("xl/worksheets/sheet2.xml"));
    require(files_sheet.size() == 2 && files_sheet[1].at('A') == file, "the Files sheet's name");
    return 0;
}
