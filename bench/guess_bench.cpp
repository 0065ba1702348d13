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
    if (argc != 2) {
        std::fputs("usage: guess_bench CORPUS\n", stderr);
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
        const charset::page_guess g = charset::guess_codepage(records.data(), count);
        std::printf("%s %d %u\n", g.page != nullptr ? g.page->name : "-", g.sure ? 1 : 0, g.letters);
    }
    return std::ferror(f) ? 1 : 0;
}
