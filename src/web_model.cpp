// The browser page's model: the bytes read, each file of an archive with
// its page and guess, and the words told about them.
#include "web_model.hpp"

#include <algorithm>
#include <cstring>

#include "messages.hpp"
#include "ptime.hpp"
#include "terminal.hpp"
#include "text_run.hpp"

namespace web {

loaded file;

unsigned char* take_input(std::size_t size) {
    file.bytes.reset();
    file = {};
    file.size = size;
    // The file and the slack its rows are read with, or nothing: a size the
    // module cannot hold is refused before it wraps.
    if (size > SIZE_MAX - text_run::read_slack) return nullptr;
    file.bytes.reset(static_cast<unsigned char*>(std::malloc(size + text_run::read_slack)));
    if (!file.bytes) return nullptr;
    file.room = size;
    std::memset(file.bytes.get() + size, 0, text_run::read_slack);
    return file.bytes.get();
}

std::string readings_text(const charset::page_ranking& ranking) {
    std::string out;
    for (std::size_t i = 0; i < ranking.count; ++i) {
        const charset::page_reading& r = ranking.readings[i];
        for (std::size_t k = 0; k < r.count; ++k) out += (k == 0 ? "" : ",") + std::string(r.pages[k]->name);
        char fit[16];
        *put_fit(fit, r) = '\0';
        out += std::string("\t") + r.pages[0]->purpose + "\t" + fit + "\t";
        char text[40 * 3 + 8];
        char* end = charset::put_text(text, r.sample, r.sample_length, charset::screen_table(*r.pages[0]));
        out.append(text, end);
        out += "\n";
    }
    return out;
}

const char* row_text(char* end) {
    *end = '\0';
    return file.row;
}

const char* listing_cells(std::size_t i) {
    char* end = format_text_row(file.row, entry(i), screen_of(i));
    // The row is "%8lx %-8.8s %-8.8s %-11.11s %6ld %-.33s\n", each stored
    // byte one character: the spaces after the 8th, 17th, 26th and 38th
    // characters part the fields, then the one after the size.
    std::size_t chars = 0;
    char* p = file.row;
    for (; p < end && chars < 39; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) continue;
        if (chars == 8 || chars == 17 || chars == 26 || chars == 38) *p = '\x1f';
        ++chars;
    }
    while (p < end && *p == ' ') ++p;
    if (p < end && *p == '-') ++p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p < end && *p == ' ') *p = '\x1f';
    if (end > file.row && end[-1] == '\n') --end;
    return row_text(end);
}

// The guess from the records read so far, once they fill the sample or are
// all there is; the page, its words and the readings follow it.
void sample_more() {
    if (!file.sampling) return;
    const bool full = charset::sample_records(file.sample, file.bytes.get() + file.sampled * dir_entry_bytes,
                                              records() - file.sampled);
    file.sampled = records();
    file.sampling = !full && file.have < file.size;
    charset::page_ranking ranking;
    const charset::page_guess guess = charset::guess_from_sample(file.sample, &ranking);
    file.page = guess.page != nullptr ? guess.page : &charset::default_codepage;
    file.screen = charset::screen_table(*file.page);
    char line[message_room + 64];
    file.messages.assign(line, put_guess_words(line, guess));
    file.told_partial = false;  // told again below the new words
    // Unsure: the readings side by side, as quorl --guess shows them.
    file.readings = guess.sure ? std::string() : readings_text(ranking);
}

// Once the whole file is there, a partial record at its end is told, once.
void tell_partial() {
    if (file.have != file.size || file.have % dir_entry_bytes == 0 || file.told_partial) return;
    char line[message_room];
    file.messages.append(line, put_partial_words(line, file.have % dir_entry_bytes));
    file.told_partial = true;
}

namespace {

void count_years(std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        const auto t = static_cast<std::int32_t>(load_le32(file.bytes.get() + i * dir_entry_bytes + time_at));
        char iso[iso_time_length];
        put_iso_time(iso, t);
        const int year = (iso[0] - '0') * 1000 + (iso[1] - '0') * 100 + (iso[2] - '0') * 10 + (iso[3] - '0');
        auto at = std::lower_bound(file.years.begin(), file.years.end(), year,
                                   [](const std::pair<int, std::uint64_t>& y, int v) { return y.first < v; });
        if (at == file.years.end() || at->first != year) at = file.years.insert(at, {year, 0});
        ++at->second;
    }
}

}  // namespace

namespace {

// File f's sample and its guess; with `ranking`, the readings side by side
// too, which costs the guess several times over: they are made only when
// asked for.
charset::page_guess guess_part(const part& f, charset::page_ranking* ranking) {
    charset::start_sample(file.part_sample);
    charset::sample_records(file.part_sample, file.bytes.get() + f.first * dir_entry_bytes, std::min(f.count, f.sampled));
    return charset::guess_from_sample(file.part_sample, ranking);
}

}  // namespace

bool read_part_in(part& f, const char* page) {
    f.readings.clear();
    f.told.clear();
    if (std::strcmp(page, "auto") == 0) {
        const charset::page_guess guess = guess_part(f, nullptr);
        f.page = guess.page != nullptr ? guess.page : &charset::default_codepage;
        f.guess = state_of(guess, true);
        f.letters = guess.letters;
        if (f.guess == guess_state::unsure) {
            char line[message_room + 64];
            f.told.assign(line, put_guess_words(line, guess));
        }
    } else {
        f.page = charset::find_codepage(page);
        if (f.page == nullptr) return false;
        f.guess = guess_state::given;
        f.letters = 0;
    }
    f.screen = charset::screen_table(*f.page);
    return true;
}

const std::string& part_readings(part& f) {
    if (f.guess == guess_state::unsure && f.readings.empty()) {
        charset::page_ranking ranking;
        guess_part(f, &ranking);
        f.readings = readings_text(ranking);
    }
    return f.readings;
}

namespace {

// The first record of f past its sample (numbered from 1, as the command
// line numbers it) whose text holds a byte the guess did not see; 0 for none.
std::size_t unseen_record(const part& f) {
    const std::size_t at[] = {from_at, to_at, title_at}, span[] = {from_bytes, to_bytes, title_bytes};
    for (std::size_t r = f.sampled; r < f.count; ++r) {
        const unsigned char* record = file.bytes.get() + (f.first + r) * dir_entry_bytes;
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < span[k] && record[at[k] + i] != 0; ++i)
                if (charset::unseen_matters(file.part_sample, record[at[k] + i])) return r + 1;
    }
    return 0;
}

}  // namespace

bool add_part(std::size_t size, const char* name, const char* page, std::size_t sampled) {
    part f;
    f.name = name;
    f.sampled = sampled;
    f.shown = shown_on(display::utf8, name).c_str();
    f.first = records();
    f.count = size / dir_entry_bytes;
    if (!read_part_in(f, page)) return false;
    // An unsure guess told with the file's name, as the command line tells it.
    if (!f.told.empty()) file.messages += "'" + f.shown + "': " + f.told;
    const std::size_t partial = size % dir_entry_bytes;
    f.tail = partial;
    if (partial != 0) {
        // Told with the file's name: a part of an archive.
        char line[message_room];
        file.messages += "'" + f.shown + "': ";
        file.messages.append(line, put_partial_words(line, partial));
    }
    // Guessed from its first records alone (a deflated entry): the first
    // record after them with text the guess did not see is told, as the
    // command line tells it once the file is listed.
    if (f.guess != guess_state::given && f.sampled < f.count && !charset::sample_enough(file.part_sample)) {
        const std::size_t unseen = unseen_record(f);
        if (unseen != 0) {
            std::vector<char> line(f.shown.size() + message_room);
            char* end = put_unseen_message(line.data(), f.shown.c_str(), unseen, *f.page);
            // Told in the page's messages as the walk's other lines are.
            const char* start = without_quorl(line.data());
            f.unseen.assign(start, static_cast<std::size_t>(end - start));
            file.messages += f.unseen;
        }
    }
    file.have += f.count * dir_entry_bytes;
    file.size = file.have;
    const auto* t = file.bytes.get() + f.first * dir_entry_bytes + time_at;
    for (std::size_t i = 0; i < f.count; ++i, t += dir_entry_bytes) {
        const auto stamp = static_cast<std::int32_t>(load_le32(t));
        if (stamp < f.summary.first) f.summary.first = stamp;
        if (stamp > f.summary.last) f.summary.last = stamp;
    }
    f.summary.records = f.count;
    count_years(f.first, f.count);
    file.owner.resize(records(), static_cast<std::uint32_t>(file.parts.size()));
    file.parts.push_back(std::move(f));
    if (file.name.empty()) file.name = file.parts.front().shown;
    if (file.order == 0 && file.then < 0 && !file.descending && file.filter.empty() && !file.filter_impossible &&
        !file.column_filters && file.only < 0)
        for (std::size_t i = file.parts.back().first; i < records(); ++i) file.view.push_back(static_cast<std::uint32_t>(i));
    return true;
}

void add_unread(const char* name) {
    part f;
    f.name = name;
    f.shown = shown_on(display::utf8, name).c_str();
    f.first = records();
    f.unread = true;
    file.parts.push_back(std::move(f));
}

void add_skipped(const char* name, const char* error) {
    add_unread(name);
    file.parts.back().skipped = true;
    file.parts.back().error = error;
}

}  // namespace web
