// Feeds arbitrary records through the whole code-page guess as a run makes
// it: from a regular file with its read-ahead, from a pipe read until the
// sample is full, with and without the readings side by side. The input's
// first two bytes say how often its records repeat, so that files of
// thousands of records, past what the sample keeps, are tried.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "dir_entry.hpp"
#include "guess.hpp"
#include "reader.hpp"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

struct outcome {
    bool read = false;  // false: the fuzzer's own file or pipe failed, nothing to compare
    charset::page_guess guess;
    charset::page_ranking ranking;
};

bool same(const charset::page_guess& a, const charset::page_guess& b) {
    return a.page == b.page && a.other == b.other && a.sure == b.sure && a.letters == b.letters;
}

// A regular file holding `data`, or nullptr when the machine would not
// make one (no memory left is no finding about quorl).
std::FILE* file_of(const std::vector<unsigned char>& data) {
    // In memory: a regular file all the same, and no disk to wait for.
    const int fd = memfd_create("records.dir", 0);
    std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "w+b");
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fflush(f) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// The guess of the records in `f`, read from its start as a run reads a
// regular file.
outcome from_file(std::FILE* f, bool ranked) {
    outcome o{};
    std::rewind(f);
    std::setvbuf(f, nullptr, _IONBF, 0);
    record_reader in(f);
    o.guess = guess_input(in, ranked ? &o.ranking : nullptr);
    o.read = in.error == 0;
    return o;
}

// The guess of `data` read from a pipe, as --guess reads it.
outcome from_pipe(const std::vector<unsigned char>& data) {
    outcome o{};
    int fds[2];
    if (pipe(fds) != 0) return o;
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < data.size()) {
            const ssize_t n = write(fds[1], data.data() + at, data.size() - at);
            if (n <= 0) break;  // the reader is gone
            at += static_cast<std::size_t>(n);
        }
        close(fds[1]);
    });
    std::FILE* f = fdopen(fds[0], "rb");
    if (f == nullptr) {
        close(fds[0]);
        writer.join();
        return o;
    }
    record_reader in(f);
    o.guess = guess_input(in, &o.ranking);
    o.read = in.error == 0;
    // Whatever the guess left unread is drained, so that the writer ends.
    while (in.more && in.error == 0) in.read();
    std::fclose(f);
    writer.join();
    return o;
}

// The same records with every byte after each field's first NUL cleared.
std::vector<unsigned char> cleared(std::vector<unsigned char> data) {
    for (std::size_t r = 0; r + dir_entry_bytes <= data.size(); r += dir_entry_bytes) {
        const std::size_t at[] = {from_at, to_at, title_at}, span[] = {from_bytes, to_bytes, title_bytes};
        for (std::size_t f = 0; f < 3; ++f) {
            unsigned char* field = data.data() + r + at[f];
            std::size_t n = 0;
            while (n < span[f] && field[n] != 0) ++n;
            std::memset(field + n, 0, span[f] - n);
        }
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t repeats = 1 + (std::size_t{bytes[0]} | std::size_t{bytes[1] & 0x0fu} << 8);  // 1 to 4,096
    const std::vector<unsigned char> records(bytes + 2, bytes + size);
    // Up to 1 MiB: 9,198 records, past what the sample keeps, and many
    // inputs a second.
    if (records.size() < dir_entry_bytes || records.size() * repeats > (std::size_t{1} << 20)) return 0;
    std::vector<unsigned char> data;
    for (std::size_t i = 0; i < repeats; ++i) data.insert(data.end(), records.begin(), records.end());

    std::FILE* f = file_of(data);
    std::FILE* cleared_file = file_of(cleared(data));
    if (f == nullptr || cleared_file == nullptr) {
        if (f != nullptr) std::fclose(f);
        if (cleared_file != nullptr) std::fclose(cleared_file);
        return 0;
    }
    const outcome plain = from_file(f, false);
    const outcome ranked = from_file(f, true);
    // Bytes after a field's NUL are no text.
    const outcome clean = from_file(cleared_file, true);
    std::fclose(f);
    std::fclose(cleared_file);
    // A pipe costs a thread and its switches: one input in four takes it.
    const bool through_pipe = (bytes[1] & 0x30u) == 0;
    const outcome piped = through_pipe ? from_pipe(data) : outcome{};
    if (!plain.read || !ranked.read || !clean.read) return 0;

    require(same(plain.guess, ranked.guess), "the readings change the guess");
    const charset::page_ranking& r = ranked.ranking;
    require((plain.guess.page == nullptr) == (r.count == 0), "readings of ASCII text");
    if (r.count != 0) {
        require(r.readings[0].pages[0] == plain.guess.page, "the first reading is not the page named");
        require(plain.guess.sure || (r.count > 1 && r.readings[1].pages[0] == plain.guess.other),
                "the rival is not the second reading");
        for (std::size_t i = 0; i < r.count; ++i) {
            require(r.readings[i].sample_length <= title_bytes, "a sample longer than a field");
            require(r.readings[i].decimals == r.readings[0].decimals, "figures shown unlike");
            for (std::size_t j = i + 1; j < r.count; ++j)
                require(r.readings[i].fit_thousandths <= r.readings[j].fit_thousandths, "the figures decrease");
        }
    }
    require(!piped.read || same(piped.guess, plain.guess), "a pipe guessed otherwise");
    require(same(clean.guess, plain.guess), "leftovers after a NUL change the guess");
    require(clean.ranking.count == r.count, "leftovers after a NUL change the readings");
    for (std::size_t i = 0; i < r.count; ++i)
        require(clean.ranking.readings[i].fit_thousandths == r.readings[i].fit_thousandths,
                "leftovers after a NUL change a figure");
    return 0;
}
