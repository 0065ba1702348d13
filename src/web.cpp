// The browser page's entry points: the file's bytes live in this module's
// memory, the script asks for the rows it shows, for the rows in its order
// and filter, and for the whole output of a save. Every row and every
// output is made by the command line's own code.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset.hpp"
#include "csv_row.hpp"
#include "dir_entry.hpp"
#include "guess.hpp"
#include "json_row.hpp"
#include "messages.hpp"
#include "listing.hpp"
#include "stream.hpp"
#include "terminal.hpp"
#include "text_run.hpp"

namespace {

// Memory that is not cleared first: a large file is written over at once.
struct free_bytes {
    void operator()(unsigned char* p) const { std::free(p); }
};

struct loaded {
    std::unique_ptr<unsigned char, free_bytes> bytes;  // the file, then text_run::read_slack more
    std::size_t size = 0;              // the file's length
    std::size_t have = 0;              // bytes read so far
    std::string name;                  // as it may be shown
    const charset::codepage* page = &charset::default_codepage;
    charset::text_table screen, json, utf8;
    std::string messages;
    std::vector<std::uint32_t> view;  // the records shown, in their order
    int order = 0;                    // the column sorted on
    bool descending = false;
    std::string filter;
    std::vector<unsigned char> output;  // the last save
    char row[json_row_room > text_row_room ? json_row_room + 1 : text_row_room + 1];
};

loaded file;

std::size_t records() { return file.have / dir_entry_bytes; }

dir_entry entry(std::size_t i) { return decode_dir_entry(file.bytes.get() + i * dir_entry_bytes); }

// A text field as UTF-8, the characters of the page, control bytes as stored.
std::string text(const char* field, std::size_t span) {
    char out[40 * 3 + 8];
    char* end = charset::put_text(out, reinterpret_cast<const unsigned char*>(field), text_length(field, span),
                                  file.utf8);
    return std::string(out, end);
}

std::string field_text(std::size_t i, int column) {
    const dir_entry e = entry(i);
    return column == 2 ? text(e.from, from_bytes) : column == 3 ? text(e.to, to_bytes) : text(e.title, title_bytes);
}

long long number(std::size_t i, int column) {
    const dir_entry e = entry(i);
    switch (column) {
    case 1: return e.file_no;
    case 4: return e.time;
    case 5: return e.size;
    default: return static_cast<long long>(i);
    }
}

bool kept(std::size_t i) {
    if (file.filter.empty()) return true;
    for (int column : {2, 3, 6})
        if (field_text(i, column).find(file.filter) != std::string::npos) return true;
    return false;
}

// The view anew: the records kept by the filter, in the column's order;
// equal ones in file order.
void make_view() {
    file.view.clear();
    for (std::size_t i = 0; i < records(); ++i)
        if (kept(i)) file.view.push_back(static_cast<std::uint32_t>(i));
    const int column = file.order;
    if (column == 2 || column == 3 || column == 6) {
        std::vector<std::string> keys(records());
        for (std::uint32_t i : file.view) keys[i] = field_text(i, column);
        std::stable_sort(file.view.begin(), file.view.end(),
                         [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    } else if (column != 0) {
        std::stable_sort(file.view.begin(), file.view.end(),
                         [column](std::uint32_t a, std::uint32_t b) { return number(a, column) < number(b, column); });
    }
    if (file.descending) std::reverse(file.view.begin(), file.view.end());
}

const char* row_text(char* end) {
    *end = '\0';
    return file.row;
}

}  // namespace

extern "C" {

// Room for a file of `size` bytes; the script copies them in as they are read.
unsigned char* web_input(std::size_t size) {
    file.bytes.reset();
    file = {};
    file.size = size;
    file.bytes.reset(static_cast<unsigned char*>(std::malloc(size + text_run::read_slack)));
    if (!file.bytes) return nullptr;
    std::memset(file.bytes.get() + size, 0, text_run::read_slack);
    return file.bytes.get();
}

// The file as far as it is read, `name` as given, read in `page` ("auto",
// or any name --codepage takes). Returns the number of whole records, or
// -1 for a page quorl does not read. With "auto", the page is guessed from
// the first 1,024 records, so the script calls this once it has them or the
// whole file, and then web_set_view.
long web_open(std::size_t have, const char* name, const char* page) {
    file.have = have;
    shown_on shown(display::utf8, name);
    file.name = shown.c_str();
    file.messages.clear();
    if (std::strcmp(page, "auto") == 0) {
        const std::size_t count = std::min<std::size_t>(records(), 1024);
        const charset::page_guess guess = charset::guess_codepage(file.bytes.get(), count);
        file.page = guess.page != nullptr ? guess.page : &charset::default_codepage;
        std::vector<char> line(file.name.size() + message_room);
        file.messages.assign(line.data(), put_guess_message(line.data(), file.name.c_str(), guess));
    } else {
        file.page = charset::find_codepage(page);
        if (file.page == nullptr) return -1;
    }
    file.screen = charset::screen_table(*file.page);
    file.json = json_text(*file.page);
    file.utf8 = charset::utf8_table(*file.page);
    // The script sets the view next, in its order and with its filter.
    file.view.clear();
    return static_cast<long>(records());
}

// More of the file is read: the view grows to its records; once it is all
// there, a partial record at its end is told.
long web_more(std::size_t have) {
    const std::size_t before = records();
    file.have = have;
    // In file order the new records only join the end.
    if (file.order == 0 && !file.descending && file.filter.empty()) {
        for (std::size_t i = before; i < records(); ++i) file.view.push_back(static_cast<std::uint32_t>(i));
    } else {
        make_view();
    }
    if (have == file.size && have % dir_entry_bytes != 0) {
        std::vector<char> line(file.name.size() + message_room);
        file.messages.append(line.data(), put_partial_message(line.data(), file.name.c_str(), have % dir_entry_bytes));
    }
    return static_cast<long>(records());
}

const char* web_messages() { return file.messages.c_str(); }
const char* web_page() { return file.page->name; }

// The listing as quorl --utf8 writes it: the heading, a row, the count line.
const char* web_listing_heading() {
    static std::string heading;
    heading = std::string(listing_heading_start) + file.name + listing_heading_end;
    return heading.c_str();
}

const char* web_listing_row(std::size_t i) { return row_text(format_text_row(file.row, entry(i), file.screen)); }

const char* web_listing_end() { return row_text(put_count_line(file.row, records())); }

// Record i as quorl --json writes it.
const char* web_json_row(std::size_t i) {
    return row_text(format_json_row(file.row, entry(i), digits::decimal_count(i), file.json));
}

// The records shown: sorted on `column` (0 record, 1 file number, 2 From,
// 3 To, 4 time, 5 size, 6 title), keeping those whose text holds `filter`.
std::size_t web_set_view(int column, int descending, const char* filter) {
    file.order = column;
    file.descending = descending != 0;
    file.filter = filter;
    make_view();
    return file.view.size();
}

std::size_t web_view_size() { return file.view.size(); }

std::uint32_t web_view_record(std::size_t at) { return file.view[at]; }

// The whole output, as the command line writes it into a file: 0 the
// listing with --utf8, 1 --json, 2 --csv; the CSV's form and --raw.
// Returns its length; web_output gives where it is.
std::size_t web_save(int format, int bom, int separator, int escape_formulas, int raw) {
    file.output.clear();
    std::FILE* in = fmemopen(file.bytes.get(), file.have, "rb");
    char* written = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&written, &length);
    if (in == nullptr || out == nullptr) return 0;
    output_spec spec;
    spec.format = format == 1 ? output_format::json : format == 2 ? output_format::csv : output_format::listing;
    spec.shown = format == 0 ? display::utf8 : display::stored;
    spec.page = file.page;
    spec.style.bom = bom != 0;
    spec.style.separator = static_cast<char>(separator);
    spec.style.escape_formulas = escape_formulas != 0;
    spec.style.raw = raw != 0;
    stream_records(in, out, spec, file.name.c_str());
    std::fclose(in);
    std::fclose(out);
    file.output.assign(written, written + length);
    std::free(written);
    return length;
}

const unsigned char* web_output() { return file.output.data(); }

}  // extern "C"
