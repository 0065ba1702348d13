// The browser page's saves, as quorl writes them: a file's listing or
// lines, or an archive's as quorl --each writes them.
#include "web_save.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "csv_row.hpp"
#include "file_table.hpp"
#include "messages.hpp"
#include "stream.hpp"
#include "web_model.hpp"
#include "xlsx.hpp"

namespace web {

namespace {

// A save under way: a snapshot of the records, their order and each file's
// page as they were at its start, whatever the view or the pages become
// meanwhile.
struct save_work {
    output_spec spec;
    bool shown = false;
    std::vector<std::uint32_t> records;  // the records shown, when those are saved
    std::string name;
    row_writer write = nullptr;
    charset::text_table text;
    std::size_t next = 0, total = 0;
    bool opened = false, closed = true;
    // An archive's: the file under way, whether its heading is written; the
    // exports' file fields of each file, each file's page at the start, and
    // each page's table.
    std::size_t part = 0;
    bool part_opened = false;
    std::vector<std::string> prefixes;
    std::vector<const charset::codepage*> pages;
    charset::text_table tables[std::tuple_size_v<decltype(codepage_data::pages)>];
    bool table_made[std::tuple_size_v<decltype(codepage_data::pages)>] = {};
    // The workbook: made twice from the same records, in pieces: first to
    // nowhere, for each part's CRC and size, then for real, each part's
    // header written with them at once, since a piece handed over is never
    // gone back to.
    bool workbook = false;
    bool counting = false;
    bool raw = false;
    std::unique_ptr<xlsx_book> book;
    std::vector<zip_writer::part_size> sizes;
    bool failed = false;  // there was no room for it: what was handed over is not whole
    file_summary counted;
    long owner = -1;  // the file whose records the book is taking
};
save_work saving;

void add(const char* from, const char* to) { file.output.insert(file.output.end(), from, to); }
// The frame's text goes where the rows go: the piece in the module's memory.
sink output{[](void*, const char* text, std::size_t n) {
                add(text, text + n);
                return true;
            },
            nullptr};

// A save's next lines from an archive, as quorl --each writes them: every
// file's listing or lines in turn, or the records shown in their order,
// each line beginning with its file's fields.
void save_archive_lines(std::size_t most, char* row) {
    const output_format format = saving.spec.format;
    const std::size_t under = format == output_format::json ? 1 : 0;
    auto line = [&](std::size_t i) {
        const std::uint32_t owner = file.owner[i];
        const part& f = file.parts[owner];
        const charset::codepage& page = *saving.pages[owner];
        const std::size_t k = page_index(page);
        if (!saving.table_made[k]) {
            make_table(saving.spec, page, saving.tables[k]);
            saving.table_made[k] = true;
        }
        if (format == output_format::listing) {
            add(row, saving.write(row, entry(i), digits::decimal_count(i - f.first), saving.tables[k], saving.spec.style));
            return;
        }
        const std::string& prefix = saving.prefixes[owner];
        char* end = saving.write(row + prefix.size() - under, entry(i), digits::decimal_count(i - f.first),
                                 saving.tables[k], saving.spec.style);
        std::memcpy(row, prefix.data(), prefix.size());
        add(row, end);
    };
    if (saving.shown) {
        const std::size_t end = std::min(saving.total, saving.next + most);
        for (; saving.next < end; ++saving.next) line(saving.records[saving.next]);
        if (saving.next == saving.total) saving.closed = true;
        return;
    }
    std::size_t files = 0;
    for (const part& f : file.parts) files += f.unread ? 0 : 1;
    while (most != 0 && saving.part < file.parts.size()) {
        const part& f = file.parts[saving.part];
        if (f.unread) {
            // Told where it stands, as quorl --each tells a file it cannot
            // open; an archive's entry skipped is told on standard error alone.
            if (format == output_format::listing && !f.skipped) {
                std::vector<char> told(f.shown.size() + message_room);
                add(told.data(), put_does_not_exist(told.data(), f.shown.c_str()));
            }
            ++saving.part;
            continue;
        }
        if (!saving.part_opened) {
            saving.part_opened = true;
            if (format == output_format::listing) frame_opening(output, format, saving.spec.style, f.shown.c_str());
            saving.next = f.first;
        }
        const std::size_t end = std::min(f.first + f.count, saving.next + most);
        most -= end - saving.next;
        for (; saving.next < end; ++saving.next) line(saving.next);
        if (saving.next < f.first + f.count) return;
        if (format == output_format::listing) frame_count(output, f.count);
        saving.part_opened = false;
        ++saving.part;
    }
    if (saving.part < file.parts.size()) return;
    saving.closed = true;
    // As quorl --each closes the listing of more than one file named or
    // found, counting the files it read.
    if (format == output_format::listing && file.parts.size() > 1) frame_files_count(output, records(), files);
}

// The workbook's sinks: the first pass's bytes go nowhere (the zip still
// counts them), the second's into the piece.
sink nowhere{[](void*, const char*, std::size_t) { return true; }, nullptr};

// A pass of the workbook begun: as quorl --xlsx (quorl --each --xlsx for an
// archive) writes it with -o, each part's sizes in its header.
void begin_workbook_pass(bool counting) {
    saving.counting = counting;
    saving.book = std::make_unique<xlsx_book>(counting ? nowhere : output, file.archive, saving.raw);
    if (!counting) saving.book->sizes_known(saving.sizes.data(), saving.sizes.size());
    saving.next = 0;
    saving.owner = -1;
    saving.counted = file_summary{};
}

// A file's row of the Files sheet, as quorl --each tells it; one that could
// not be read as not there, as the listing tells it.
file_row files_row(const part& f, const char* page, char (&words)[message_room]) {
    file_row row;
    row.name = f.name.c_str();
    row.name_length = f.name.size();
    if (f.skipped) {
        row.error = f.error.c_str();
        return row;
    }
    if (f.unread) {
        *put_file_error(words, file_error::cannot_open, std::strerror(ENOENT)) = '\0';
        row.error = words;
        return row;
    }
    if (!f.error.empty()) row.error = f.error.c_str();
    row.records = f.count;
    row.tail_bytes = f.tail;
    row.bytes = f.count * dir_entry_bytes + f.tail;
    row.first = f.summary.first;
    row.last = f.summary.last;
    row.page = page;
    row.guess = guess_word(f.guess);
    row.letters = f.guess == guess_state::given ? 0 : f.letters;
    return row;
}

// The workbook's next records, at most `most`, into the book; once the last
// is in, the Files rows and the closing parts. False when it failed (no
// room).
bool workbook_step(std::size_t most) {
    xlsx_book& book = *saving.book;
    const std::size_t end = std::min(saving.total, saving.next + most);
    while (saving.next < end) {
        const auto i = saving.shown ? saving.records[saving.next] : static_cast<std::uint32_t>(saving.next);
        const std::size_t k = file.archive ? file.owner[i] : 0;
        if (static_cast<long>(k) != saving.owner) {
            saving.owner = static_cast<long>(k);
            const std::string& name = file.archive ? file.parts[k].name : file.name;
            book.set_file(name.c_str(), name.size(), saving.pages[k]->name,
                          guess_word(file.archive ? file.parts[k].guess : guess_state::given));
        }
        // In file order a file's records go in together.
        std::size_t run = 1;
        if (!saving.shown)
            run = std::min(end, file.archive ? file.parts[k].first + file.parts[k].count : end) - saving.next;
        if (!book.add_records(file.bytes.get() + std::size_t{i} * dir_entry_bytes, run, index_of(i), *saving.pages[k],
                              saving.counted))
            return false;
        saving.next += run;
    }
    if (saving.next < saving.total) return true;
    if (file.archive) {
        char words[message_room];
        for (std::size_t k = 0; k < file.parts.size(); ++k)
            if (!book.add_file(files_row(file.parts[k], saving.pages[k]->name, words))) return false;
    }
    if (!book.close()) return false;
    if (saving.counting) {
        saving.sizes.clear();
        for (std::size_t p = 0; p < book.parts(); ++p) saving.sizes.push_back(book.part_size_of(p));
        begin_workbook_pass(false);
    } else {
        saving.book.reset();
        saving.closed = true;
    }
    return true;
}

}  // namespace

std::size_t save_start(int format, bool bom, char separator, bool escape_formulas, bool raw, bool shown) {
    saving = {};
    if (format == 3) {
        // The workbook, of the view as it is now.
        saving.workbook = true;
        saving.raw = raw;
        saving.shown = shown;
        if (shown) saving.records = file.view;
        for (const part& f : file.parts) saving.pages.push_back(f.page);
        if (!file.archive) saving.pages.push_back(file.page);
        saving.total = shown ? saving.records.size() : records();
        saving.closed = false;
        begin_workbook_pass(true);
        return saving.total;
    }
    output_spec& spec = saving.spec;
    spec.format = format == 1 ? output_format::json : format == 2 ? output_format::csv : output_format::listing;
    spec.shown = format == 0 ? display::utf8 : display::stored;
    spec.style.bom = bom;
    spec.style.separator = separator;
    spec.style.escape_formulas = escape_formulas;
    spec.style.raw = raw;
    // The table and the line writer the command line's stream takes.
    make_table(spec, *file.page, saving.text);
    saving.write = line_writer(spec);
    saving.shown = shown && format != 0;
    if (saving.shown) saving.records = file.view;
    if (file.archive) {
        spec.style.files = true;
        line_buffer buffer;
        for (const part& f : file.parts) {
            saving.pages.push_back(f.page);
            std::size_t length = 0;
            bool well_formed = true;
            if (spec.format == output_format::listing ||
                !frame_file_prefix(buffer, length, spec.format, f.name.c_str(), *f.page, f.guess, spec.style,
                                   display::stored, well_formed))
                length = 0;
            saving.prefixes.emplace_back(buffer.text, length);
        }
    }
    saving.name = file.name;
    saving.total = saving.shown ? saving.records.size() : records();
    saving.closed = false;
    return saving.total;
}

std::size_t save_next(std::size_t most) {
    file.output.clear();
    if (saving.closed) return 0;
    if (saving.workbook) {
        if (!workbook_step(most)) {
            // No room: told, and nothing more is handed over.
            file.output.clear();
            saving.book.reset();
            saving.failed = true;
            saving.closed = true;
        }
        return file.output.size();
    }
    // Room for a row after the longest file fields.
    std::size_t longest = 0;
    for (const std::string& prefix : saving.prefixes) longest = std::max(longest, prefix.size());
    std::vector<char> row(std::max({json_row_room, csv_row_room, text_row_room}) + longest);
    const output_format format = saving.spec.format;
    if (!saving.opened) {
        saving.opened = true;
        if ((format == output_format::listing && !file.archive) || format == output_format::csv)
            frame_opening(output, format, saving.spec.style, saving.name.c_str());
    }
    if (file.archive) {
        save_archive_lines(most, row.data());
        if (saving.closed) saving.records = {};
        return file.output.size();
    }
    const std::size_t end = std::min(saving.total, saving.next + most);
    for (; saving.next < end; ++saving.next) {
        const std::uint32_t i = saving.shown ? saving.records[saving.next] : static_cast<std::uint32_t>(saving.next);
        add(row.data(), saving.write(row.data(), entry(i), digits::decimal_count(i), saving.text, saving.spec.style));
    }
    if (saving.next == saving.total) {
        saving.closed = true;
        saving.records = {};
        if (format == output_format::listing) frame_count(output, saving.total);
    }
    return file.output.size();
}

void save_stop() { saving = {}; }

bool save_busy() { return !saving.closed; }

bool save_whole() { return saving.closed && !saving.failed; }

std::string summary_table(bool json, bool bom, char separator, bool escape_formulas) {
    export_style style;
    style.bom = bom;
    style.separator = separator;
    style.escape_formulas = escape_formulas;
    const output_format format = json ? output_format::json : output_format::csv;
    std::string table;
    std::vector<char> line(csv_header_room + 1);
    table.append(line.data(), put_file_table_header(line.data(), format, style));
    char words[message_room];
    for (const part& f : file.parts) {
        const file_row row = files_row(f, f.page->name, words);
        line.resize(file_table_room(row.name_length, std::strlen(row.error)));
        bool well_formed = true;
        table.append(line.data(), put_file_table_row(line.data(), row, format, style, display::stored, well_formed));
    }
    return table;
}

std::string summary_book() {
    // Made twice, as the records' workbook is: the first learns each
    // part's sizes, which the second writes into its headers.
    std::vector<zip_writer::part_size> sizes;
    std::string bytes;
    sink into{[](void* to, const char* text, std::size_t n) {
                  static_cast<std::string*>(to)->append(text, n);
                  return true;
              },
              &bytes};
    for (const bool counting : {true, false}) {
        bytes.clear();
        xlsx_book book(counting ? nowhere : into, true, false, true);
        if (!counting) book.sizes_known(sizes.data(), sizes.size());
        char words[message_room];
        for (const part& f : file.parts)
            if (!book.add_file(files_row(f, f.page->name, words))) return {};
        if (!book.close()) return {};
        for (std::size_t p = 0; counting && p < book.parts(); ++p) sizes.push_back(book.part_size_of(p));
    }
    return bytes;
}

}  // namespace web
