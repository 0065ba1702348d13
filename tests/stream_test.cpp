/*
 * Runs an empty input through the whole stream with a very long name, then reads the output back
 * and compares it complete, from heading to closing count.
 */
#include "stream_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string read_all(std::FILE* f) {
    // The file was just written through the same stream; C requires repositioning before it may be
    // read, and reading has to begin at the first byte.
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    return text;
}

// A name longer than the output buffer still appears whole in the heading.
TEST(stream_records, heading_holds_a_name_longer_than_the_output_buffer) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    const std::string name(200000, 'n');
    const stream_result result = stream_records(in, out, output_spec{}, name.c_str());
    EXPECT_EQ(result.outcome, stream_outcome::done);
    EXPECT_EQ(result.records, 0u);
    // With no records the count follows the rule directly.
    EXPECT_EQ(read_all(out), "\n** Directory of '" + name + "' **\n\n"
                             "  File   From     To       Date  Time    Size            Title\n" +
                                 std::string(79, '-') + "\n\n  0 entries listed.\n");
    std::fclose(in);
    std::fclose(out);
}

}  // namespace
