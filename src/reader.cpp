#include "reader.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "platform.hpp"
#include "text_run.hpp"


record_reader::record_reader(std::FILE* f)
    // The row writers read up to text_run::read_slack bytes past a record.
    : file(f), block(static_cast<unsigned char*>(std::malloc(capacity + text_run::read_slack))) {
    if (block == nullptr) {
        more = false;
        error = ENOMEM;
        return;
    }
    struct stat st;
    // A stream with no descriptor (one in memory) reads as a file.
    const int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0) return;
    directory = S_ISDIR(st.st_mode);
    live = !S_ISREG(st.st_mode) && !directory;
}

record_reader::record_reader(byte_source s)
    : file(nullptr), source(s), block(static_cast<unsigned char*>(std::malloc(capacity + text_run::read_slack))) {
    if (block == nullptr) {
        more = false;
        error = ENOMEM;
    }
}

record_reader::~record_reader() { std::free(block); }

void record_reader::read() {
    const std::size_t keep = have % dir_entry_bytes;
    if (keep != 0) std::memmove(block, block + have - keep, keep);
    have = keep;
    add();
}

void record_reader::fill() {
    while (more && error == 0 && have < capacity) add();
}

void record_reader::add() {
    errno = 0;
    if (file == nullptr) {
        while (have < capacity) {
            int failed = 0;
            const long long got = source.read(source.context, block + have, capacity - have, failed);
            if (got < 0) error = failed != 0 ? failed : EIO;
            if (got <= 0) {
                more = false;
                return;
            }
            have += static_cast<std::size_t>(got);
            taken += static_cast<std::uint64_t>(got);
        }
        more = true;
        return;
    }
    if (!live) {
        // fread itself joins short reads.
        have += std::fread(block + have, 1, capacity - have, file);
        more = have == capacity;
        if (!more && std::ferror(file)) error = errno != 0 ? errno : EIO;
        return;
    }
    for (;;) {
        const long long got = read_some(fileno(file), block + have, capacity - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno != 0 ? errno : EIO;
        more = got > 0;
        if (got > 0) have += static_cast<std::size_t>(got);
        return;
    }
}

void record_reader::watch(std::uint64_t first, std::size_t count) {
    for (std::size_t r = 0; r < count; ++r) {
        if (first + r < watch_from) continue;
        const unsigned char* record = block + r * dir_entry_bytes;
        const std::size_t at[] = {from_at, to_at, title_at}, span[] = {from_bytes, to_bytes, title_bytes};
        for (std::size_t f = 0; f < 3; ++f) {
            for (std::size_t i = 0; i < span[f] && record[at[f] + i] != 0; ++i) {
                if (record[at[f] + i] >= 0x80 && unseen_matters[record[at[f] + i] - 0x80]) {
                    unseen_at = first + r;
                    watch_from = 0;
                    return;
                }
            }
        }
    }
}

charset::page_guess guess_input(record_reader& in, charset::page_ranking* ranking) {
    in.fill();
    // The sample is this guess's own: a reader guesses its input once.
    charset::text_sample sample;
    charset::start_sample(sample);
    bool full = charset::sample_records(sample, in.block, in.have / dir_entry_bytes);
    std::uint64_t sampled = in.have / dir_entry_bytes;
    const int fd = in.file != nullptr ? fileno(in.file) : -1;
    if (!full && in.more && in.live && ranking != nullptr) {
        // --guess lists nothing: live input is read on for its text.
        while (!full && in.more && in.error == 0) {
            in.read();
            full = charset::sample_records(sample, in.block, in.have / dir_entry_bytes);
            sampled += in.have / dir_entry_bytes;
        }
    } else if (!full && in.more && !in.live && (fd >= 0 || (in.file == nullptr && in.source.read_at != nullptr))) {
        // The records after the block, read into a block of their own
        // without moving the input, which is still read once for the output.
        auto* ahead = static_cast<unsigned char*>(std::malloc(record_reader::capacity));
        const long long at = fd >= 0 ? file_position(fd) : static_cast<long long>(in.taken);
        if (at >= 0 && ahead != nullptr) {
            std::uint64_t offset = static_cast<std::uint64_t>(at) - in.have % dir_entry_bytes;
            while (!full) {
                const long long got = fd >= 0 ? read_at(fd, ahead, record_reader::capacity, offset)
                                              : in.source.read_at(in.source.context, offset, ahead, record_reader::capacity);
                if (got <= 0) break;  // an error: the real read tells it
                const std::size_t whole = static_cast<std::size_t>(got) / dir_entry_bytes;
                if (whole == 0) break;
                full = charset::sample_records(sample, ahead, whole);
                sampled += whole;
                offset += whole * dir_entry_bytes;
            }
        }
        std::free(ahead);
    }
    const charset::page_guess guess = charset::guess_from_sample(sample, ranking);
    std::memcpy(in.unseen_matters, sample.unseen_matters, sizeof in.unseen_matters);
    // Records past the sample, on live input or in a file that grows while
    // it is read (a log still being written), are watched for text the
    // sample did not hold, unless it held text enough.
    if (!charset::sample_enough(sample)) in.watch_from = sampled + 1;
    return guess;
}
