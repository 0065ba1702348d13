// Per-record cost of the pieces of a listing and of the exports, on random
// records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "csv_row.hpp"
#include "dir_entry.hpp"
#include "json_row.hpp"
#include "stream_file.hpp"
#include "ptime.hpp"
#include "listing.hpp"
#include "text_run.hpp"

namespace {

// Large enough that one pass over the records outweighs the cost of the timing loop around it.
constexpr std::size_t record_count = 4096;

std::vector<unsigned char> random_records() {
    // The fixed seed gives the same records on every run, so timings can be compared.
    std::mt19937 random(114);
    // The distribution is over int because the standard does not allow a character type here.
    std::uniform_int_distribution<int> byte(0, 255);
    // The row writers read a little past a record: the last one needs room.
    std::vector<unsigned char> data(record_count * dir_entry_bytes + text_run::read_slack);
    for (auto& b : data) b = static_cast<unsigned char>(byte(random));
    for (std::size_t r = 0; r < record_count; ++r) {
        unsigned char* record = &data[r * dir_entry_bytes];
        // The three offsets cycle with periods 50, 30 and 50, so their combination repeats only
        // after 150 records: record 0 gets zeros at 8, 48 and 68, record 31 at 39, 49 and 99.
        record[8 + r % 50] = 0;  // titles of many lengths, some without NUL
        record[48 + r % 30] = 0;
        record[68 + r % 50] = 0;
    }
    return data;
}

// The index goes unused: it is there to match the signature rows_random takes.
char* listing_row(char* out, const dir_entry& e, std::uint64_t) { return format_row(out, e); }
// The tables are made once, outside the timed loops, so the figures leave out their cost.
const charset::text_table screen = charset::screen_table(charset::default_codepage);
const charset::text_table json = json_text(charset::default_codepage);
const charset::text_table csv = csv_text(charset::utf8_table(charset::default_codepage));

char* utf8_row(char* out, const dir_entry& e, std::uint64_t) { return format_text_row(out, e, screen); }
char* json_row(char* out, const dir_entry& e, std::uint64_t index) {
    // The index is converted to decimal digits for each row, so that conversion is part of the
    // time measured.
    return format_json_row(out, e, digits::decimal_count(index), json);
}
char* csv_row(char* out, const dir_entry& e, std::uint64_t index) {
    return format_csv_row(out, e, digits::decimal_count(index), csv);
}

// One row writer over the random records, formatting into memory.
template <char* (*write_row)(char*, const dir_entry&, std::uint64_t), std::size_t room>
void rows_random(benchmark::State& state) {
    const auto data = random_records();
    // Rows are packed end to end with no bounds check, so room must be at least the most one call
    // of write_row can store.
    std::vector<char> out(record_count * room);
    for (auto _ : state) {
        char* p = out.data();
        for (std::size_t r = 0; r < record_count; ++r)
            p = write_row(p, decode_dir_entry(&data[r * dir_entry_bytes]), r);
        // Letting the pointer escape and then clobbering memory makes the stores observable;
        // otherwise the compiler could drop the formatting.
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(record_count));
}
// Each writer must be paired with the room constant of its own format, since that sizes the
// buffer.
BENCHMARK(rows_random<listing_row, row_room>)->Name("format_row_random");
BENCHMARK(rows_random<utf8_row, text_row_room>)->Name("format_text_row_random");
BENCHMARK(rows_random<json_row, json_row_room>)->Name("format_json_row_random");
BENCHMARK(rows_random<csv_row, csv_row_room>)->Name("format_csv_row_random");

void time_stamp_random(benchmark::State& state) {
    const auto data = random_records();
    char text[time_stamp_length];
    for (auto _ : state) {
        for (std::size_t r = 0; r < record_count; ++r) {
            put_time_stamp(text, decode_dir_entry(&data[r * dir_entry_bytes]).time);
            // Inside the inner loop because each stamp overwrites the one before, and all but the
            // last could be optimized away.
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(record_count));
}
BENCHMARK(time_stamp_random);

// The whole loop: reading a file of records, formatting, writing.
void stream_random(benchmark::State& state, output_format format) {
    const auto data = random_records();
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::fopen("/dev/null", "wb");
    if (in == nullptr || out == nullptr ||
        std::fwrite(data.data(), 1, data.size(), in) != data.size()) {
        state.SkipWithError("cannot make the input file");
        return;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);
    for (auto _ : state) {
        // Back to the start for each pass: the one before left the file at its end, and the first
        // follows the write.
        std::rewind(in);
        output_spec spec;
        spec.format = format;
        benchmark::DoNotOptimize(stream_records(in, out, spec, "bench.dir"));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(record_count));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
    std::fclose(in);
    std::fclose(out);
}
BENCHMARK_CAPTURE(stream_random, listing, output_format::listing);
BENCHMARK_CAPTURE(stream_random, json, output_format::json);
BENCHMARK_CAPTURE(stream_random, csv, output_format::csv);

}  // namespace

BENCHMARK_MAIN();
