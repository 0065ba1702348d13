// Runs the code-page guess on each directory file of a corpus that
// bench/guess_accuracy.py wrote (each file: its record count, 32 bits
// little-endian, then its records), and prints one line a file: the page
// guessed (or "-" when the text is ASCII), 1 if sure and 0 if not, the
// letters the guess rested on.
#include <cstdio>
#include <vector>

#include "dir_entry.hpp"
#include "guess.hpp"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: guess_bench CORPUS [--rank]\n", stderr);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> records;
    unsigned char head[4];
    while (std::fread(head, 1, 4, f) == 4) {
        const std::size_t count = load_le32(head);
        records.resize(count * dir_entry_bytes);
        if (std::fread(records.data(), 1, records.size(), f) != records.size()) {
            std::fputs("guess_bench: corpus cut short\n", stderr);
            return 1;
        }
        charset::text_sample sample;
    charset::start_sample(sample);
        charset::sample_records(sample, records.data(), count);
        charset::page_ranking ranking;
        const charset::page_guess g = charset::guess_from_sample(sample, argc > 2 ? &ranking : nullptr);
        std::printf("%s %d %u", g.page != nullptr ? g.page->name : "-", g.sure ? 1 : 0, g.letters);
        // With a second argument, the readings side by side: pages and fit
        // in thousandths.
        for (std::size_t i = 0; argc > 2 && i < ranking.count; ++i) {
            std::printf(" |");
            for (std::size_t k = 0; k < ranking.readings[i].count; ++k) std::printf(" %s", ranking.readings[i].pages[k]->name);
            std::printf(" %u", ranking.readings[i].fit_thousandths);
        }
        std::printf("\n");
    }
    return std::ferror(f) ? 1 : 0;
}
