// The text of names and fields: the run-copying field writer against the
// byte-at-a-time one, names as a terminal shows them, the locale's character
// set, and the conversions for the Windows console.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "write_text.hpp"
#include "charset.hpp"
#include "csv_row.hpp"
#include "dir_entry.hpp"
#include "json_row.hpp"
#include "listing.hpp"
#include "terminal.hpp"
#include "text_run.hpp"

namespace {

// A field's text as the plain loop writes it: up to the first NUL or the
// span, every byte through the table.
std::string reference(const unsigned char* field, std::size_t span, const charset::text_table& t) {
    std::string text;
    for (std::size_t i = 0; i < span && field[i] != 0; ++i) {
        const std::uint64_t bytes = t.bytes[field[i]];
        for (std::uint64_t k = 0; k < t.length[field[i]]; ++k) text += static_cast<char>(bytes >> (8 * k));
    }
    return text;
}

template <std::size_t Span, unsigned char A, unsigned char B, typename Chunk>
std::string fast(const unsigned char* field, const charset::text_table& t) {
    char out[8 * Span + text_run::write_slack];
    std::memset(out, '#', sizeof out);
    const char* end = text_run::put_field<Span, A, B, Chunk>(out, reinterpret_cast<const char*>(field), t);
    return std::string(static_cast<const char*>(out), end);
}

template <std::size_t Span, typename Chunk>
std::string fast_short(const unsigned char* field, const charset::text_table& t) {
    char out[8 * Span + text_run::write_slack];
    std::memset(out, '#', sizeof out);
    const char* end = text_run::put_short_field<Span, Chunk>(out, reinterpret_cast<const char*>(field), t);
    return std::string(static_cast<const char*>(out), end);
}

// Fields to try: each holds Span bytes, followed by read_slack bytes of
// noise that must never show.
std::vector<std::vector<unsigned char>> fields(std::size_t span, unsigned char special) {
    std::mt19937 random(static_cast<std::uint32_t>(span * 1000 + special));
    std::uniform_int_distribution<int> any(0, 255), printable(0x20, 0x7e);
    std::vector<std::vector<unsigned char>> all;
    auto plain = [&] {
        std::vector<unsigned char> f(span + text_run::read_slack);
        for (auto& b : f) b = static_cast<unsigned char>(printable(random));
        for (std::size_t i = span; i < f.size(); ++i) f[i] = static_cast<unsigned char>(any(random));
        for (std::size_t i = 0; i < span; ++i)
            if (f[i] == special || f[i] == '"' || f[i] == '\\') f[i] = 'x';
        return f;
    };
    all.push_back(plain());  // no NUL, no special
    for (std::size_t nul = 0; nul <= span; ++nul) {
        // A NUL at every position, after a plain run that ends there.
        auto f = plain();
        if (nul < span) f[nul] = 0;
        all.push_back(f);
        // A byte that needs the table at every position, alone, in a pair,
        // and three in a row; with and without a NUL after it.
        for (const unsigned char odd : {special, static_cast<unsigned char>(0x82), static_cast<unsigned char>(0x1b),
                                        static_cast<unsigned char>(0x7f), static_cast<unsigned char>(0xff)}) {
            if (nul == span) continue;
            auto g = plain();
            g[nul] = odd;
            all.push_back(g);
            if (nul + 5 < span) {
                g[nul + 5] = odd;
                all.push_back(g);
                g[nul + 1] = g[nul + 2] = odd;
                all.push_back(g);
                g[nul + 3] = 0;
                all.push_back(g);
            }
        }
    }
    for (int n = 0; n < 3000; ++n) {
        // Random bytes, and plain text with a few odd bytes.
        std::vector<unsigned char> f(span + text_run::read_slack);
        for (auto& b : f) b = static_cast<unsigned char>(any(random));
        all.push_back(f);
        auto g = plain();
        for (int k = 0; k < n % 4; ++k) g[static_cast<std::size_t>(any(random)) % span] = static_cast<unsigned char>(any(random));
        if (n % 3 == 0) g[static_cast<std::size_t>(any(random)) % span] = 0;
        all.push_back(g);
    }
    return all;
}

template <std::size_t Span, unsigned char A, unsigned char B>
void check_field_writer(const charset::text_table& t, const char* what) {
    for (const auto& f : fields(Span, A != 0 ? A : 0x22)) {
        const std::string expected = reference(f.data(), Span, t);
        ASSERT_EQ((fast<Span, A, B, text_run::word_chunk>(f.data(), t)), expected) << what << ", words";
#ifdef QUORL_TEXT_RUN_SSE2
        ASSERT_EQ((fast<Span, A, B, text_run::sse2_chunk>(f.data(), t)), expected) << what << ", SSE2";
#endif
        if constexpr (A == 0 && B == 0) {
            ASSERT_EQ((fast_short<Span, text_run::word_chunk>(f.data(), t)), expected) << what << ", short, words";
#ifdef QUORL_TEXT_RUN_SSE2
            ASSERT_EQ((fast_short<Span, text_run::sse2_chunk>(f.data(), t)), expected) << what << ", short, SSE2";
#endif
        }
    }
}

const charset::codepage& page(const char* name) {
    const charset::codepage* p = charset::find_codepage(name);
    EXPECT_NE(p, nullptr) << name;
    return p != nullptr ? *p : charset::default_codepage;
}

TEST(text_run, writes_what_the_byte_loop_writes) {
    // 437, a page with bytes it leaves undefined, and one whose letters
    // fill most of the upper half.
    for (const char* name : {"437", "869", "866"}) {
        const charset::codepage& p = page(name);
        SCOPED_TRACE(name);
        check_field_writer<20, '"', '\\'>(json_text(p), "JSON from");
        check_field_writer<40, '"', '\\'>(json_text(p), "JSON title");
        check_field_writer<40, '"', '\\'>(json_text(p, true), "JSON as ASCII");
        check_field_writer<40, '"', 0>(csv_text(charset::utf8_table(p)), "CSV");
        check_field_writer<20, '"', 0>(csv_text(charset::screen_table(p)), "CSV on a UTF-8 terminal");
        check_field_writer<40, '"', 0>(csv_text(charset::ascii_table()), "CSV as ASCII");
        check_field_writer<33, 0, 0>(charset::screen_table(p), "listing title, UTF-8 terminal");
        check_field_writer<33, 0, 0>(charset::ascii_table(), "listing title, plain terminal");
        check_field_writer<8, 0, 0>(charset::screen_table(p), "short field");
    }
}

// The field writer copies plain bytes without the table: every table on
// every page must write them as themselves.
TEST(text_run, every_table_of_every_page_keeps_plain_bytes) {
    for (const charset::codepage& p : codepage_data::pages) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(text_run::keeps_plain_bytes(json_text(p), '"', '\\'));
        EXPECT_TRUE(text_run::keeps_plain_bytes(json_text(p, true), '"', '\\'));
        EXPECT_TRUE(text_run::keeps_plain_bytes(csv_text(charset::utf8_table(p)), '"', 0));
        EXPECT_TRUE(text_run::keeps_plain_bytes(csv_text(charset::screen_table(p)), '"', 0));
        EXPECT_TRUE(text_run::keeps_plain_bytes(csv_text(charset::ascii_table()), '"', 0));
        EXPECT_TRUE(text_run::keeps_plain_bytes(charset::screen_table(p), 0, 0));
        EXPECT_TRUE(text_run::keeps_plain_bytes(charset::ascii_table(), 0, 0));
    }
}

TEST(find_codepage, names_numbers_and_prefixes_in_any_case) {
    struct {
        const char* given;
        const char* page;  // nullptr: names none
    } cases[] = {
        {"437", "437"}, {"866", "866"}, {"cp866", "866"}, {"CP866", "866"}, {"IBM866", "866"},
        {"ibm852", "852"}, {"Cp1125", "1125"}, {"mik", "MIK"}, {"MIK", "MIK"}, {"Mik", "MIK"},
        {"864", nullptr}, {"874", nullptr}, {"1252", nullptr}, {"", nullptr}, {"cp", nullptr},
        {"ibm", nullptr}, {"cpmik", nullptr}, {"0866", nullptr}, {"866 ", nullptr}, {"cp-866", nullptr},
        {"utf-8", nullptr}, {"43", nullptr}, {"4370", nullptr},
    };
    for (const auto& c : cases) {
        const charset::codepage* p = charset::find_codepage(c.given);
        if (c.page == nullptr) {
            EXPECT_EQ(p, nullptr) << c.given;
        } else {
            ASSERT_NE(p, nullptr) << c.given;
            EXPECT_STREQ(p->name, c.page) << c.given;
        }
    }
    // The list in messages names exactly the pages there are.
    std::string names;
    for (const charset::codepage& p : codepage_data::pages) names += (names.empty() ? "" : ", ") + std::string(p.name);
    EXPECT_EQ(names, charset::codepage_list);
}

std::string shown(const std::string& name, display d) {
    std::string out(name.size() + 1, '#');
    out.resize(static_cast<std::size_t>(put_shown_name(out.data(), name.data(), name.size(), d) - out.data()));
    return out;
}

TEST(put_shown_name, masks_what_could_drive_the_terminal) {
    struct name_case {
        const char* given;
        const char* on_utf8;
        const char* on_ascii;
    };
    const name_case cases[] = {
        {"plain.dir", "plain.dir", "plain.dir"},
        {"M\xc3\xbcller \xe2\x95\x94.dir", "M\xc3\xbcller \xe2\x95\x94.dir", "M\xc3\xbcller \xe2??.dir"},
        {"a\x1b[2J\x07\x7f", "a?[2J??", "a?[2J??"},
        {"\xc2\x9b" "2J", "?2J", "\xc2?2J"},                      // U+009B, CSI
        {"\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0", "\xc2?\xc2?\xc2\xa0"},  // C1 edges, then U+00A0
        {"\x9b", "?", "?"},                                       // a stray continuation byte
        {"\xe2\x94", "??", "\xe2?"},                               // cut short at the end
        {"\xe2\x94x", "??x", "\xe2?x"},                             // cut short before more text
        {"\xc0\xaf", "??", "\xc0\xaf"},                              // overlong
        {"\xe0\x80\xaf", "???", "\xe0?\xaf"},                          // overlong, three bytes
        {"\xed\xa0\x80", "???", "\xed\xa0?"},                       // a surrogate
        {"\xed\x9f\xbf", "\xed\x9f\xbf", "\xed?\xbf"},            // U+D7FF, just below
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xf4?\xbf\xbf"},  // U+10FFFF
        {"\xf4\x90\x80\x80", "????", "\xf4???"},                    // past U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0???"},  // an emoji
        {"\xf5\xfe\xff", "???", "\xf5\xfe\xff"},                    // never in UTF-8
        // Bidirectional controls reorder what is shown: each is one '?'.
        {"a\xd8\x9c" "b", "a?b", "a\xd8?b"},                         // U+061C
        {"\xe2\x80\x8e\xe2\x80\x8f", "??", "\xe2??\xe2??"},           // U+200E, U+200F
        {"x\xe2\x80\xaey.exe", "x?y.exe", "x\xe2?\xaey.exe"},          // U+202E, right-to-left override
        {"\xe2\x80\xaa\xe2\x80\xad", "??", "\xe2?\xaa\xe2?\xad"},       // U+202A, U+202D
        {"\xe2\x81\xa6\xe2\x81\xa9", "??", "\xe2?\xa6\xe2?\xa9"},  // U+2066, U+2069
        {"\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",         // U+200D, U+202F, U+2065, U+206A
         "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2??\xe2?\xaf\xe2?\xa5\xe2?\xaa"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.given, display::utf8), c.on_utf8) << c.given;
        EXPECT_EQ(shown(c.given, display::ascii), c.on_ascii) << c.given;
        EXPECT_EQ(shown(c.given, display::stored), c.given);
    }
}

TEST(locale_is_utf8, first_set_variable_decides) {
    struct locale_case {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    };
    const locale_case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "en_US.utf8", true},
        {nullptr, nullptr, "UTF-8", true},
        {nullptr, nullptr, "de_DE.uTf-8@euro", true},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "utf", false},
        {"C", nullptr, "C.UTF-8", false},
        {"", "en_US.utf8", "C", true},
        {"", "", "C.UTF-8", true},
        {nullptr, "C", "C.UTF-8", false},
        {"C.UTF-8", "C", "C", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

std::u16string console(const std::string& text, bool& after_cr) {
    std::u16string out(2 * text.size(), u'#');
    out.resize(static_cast<std::size_t>(console_text(text.data(), text.size(), out.data(), after_cr) - out.data()));
    return out;
}

std::u16string console(const std::string& text) {
    bool after_cr = false;
    return console(text, after_cr);
}

// A record's bytes as the console shows them: each through the table of a
// UTF-8 terminal, then to UTF-16.
std::u16string console_characters(const charset::codepage& p) {
    unsigned char all[256];
    for (unsigned b = 0; b < 256; ++b) all[b] = static_cast<unsigned char>(b);
    std::string utf8(8 * 256, '#');
    const charset::text_table screen = charset::screen_table(p);
    utf8.resize(static_cast<std::size_t>(charset::put_text(utf8.data(), all, 256, screen) - utf8.data()));
    return console(utf8);
}

TEST(console_text, shows_every_byte_as_one_character_no_terminal_obeys) {
    for (const charset::codepage& p : codepage_data::pages) {
        const std::u16string wide = console_characters(p);
        ASSERT_EQ(wide.size(), 256u) << p.name;  // one character for each stored byte
        EXPECT_EQ(wide[0], u'\0');
        // Control bytes as the screen font drew them, bytes from 0x80 up as
        // the page's characters: never a C0 or C1 control.
        for (unsigned b = 1; b < 0x20; ++b) EXPECT_GE(wide[b], 0xa0) << p.name << " " << b;
        for (unsigned b = 0x20; b < 0x7f; ++b) EXPECT_EQ(wide[b], b);
        for (unsigned b = 0x7f; b < 0x100; ++b) EXPECT_GE(wide[b], 0xa0) << p.name << " " << b;
    }
}

TEST(console_text, shows_the_characters_of_the_page_chosen) {
    // (page, byte, its character from the page's chart; U+FFFD where the
    // page gives none)
    struct {
        const char* page;
        unsigned char byte;
        char16_t shown;
    } cases[] = {
        // The screen's glyphs, the same on every page.
        {"437", 0x01, u'\u263A'}, {"437", 0x07, u'\u2022'}, {"437", 0x0a, u'\u25D9'}, {"437", 0x0d, u'\u266A'},
        {"437", 0x1b, u'\u2190'}, {"437", 0x1f, u'\u25BC'}, {"437", 0x7f, u'\u2302'},
        {"866", 0x01, u'\u263A'}, {"MIK", 0x7f, u'\u2302'},
        // Letters, symbols and box drawing, from each page's chart.
        {"437", 0x80, u'\u00C7'}, {"437", 0x82, u'\u00E9'}, {"437", 0x9b, u'\u00A2'}, {"437", 0xb3, u'\u2502'},
        {"437", 0xc9, u'\u2554'}, {"437", 0xcd, u'\u2550'}, {"437", 0xe1, u'\u00DF'}, {"437", 0xff, u'\u00A0'},
        {"866", 0x80, u'\u0410'}, {"866", 0xef, u'\u044F'}, {"866", 0xf0, u'\u0401'}, {"866", 0xfc, u'\u2116'},
        {"852", 0xa5, u'\u0105'}, {"852", 0x9f, u'\u010D'}, {"737", 0x80, u'\u0391'}, {"850", 0x9b, u'\u00F8'},
        {"858", 0xd5, u'\u20AC'}, {"857", 0xd5, u'\uFFFD'}, {"857", 0xe7, u'\uFFFD'}, {"869", 0x80, u'\uFFFD'},
        {"862", 0x80, u'\u05D0'}, {"1125", 0xf2, u'\u0490'}, {"MIK", 0x80, u'\u0410'}, {"MIK", 0xc0, u'\u2514'},
    };
    for (const auto& c : cases) {
        const std::u16string wide = console_characters(page(c.page));
        ASSERT_EQ(wide.size(), 256u) << c.page;
        EXPECT_EQ(wide[c.byte], c.shown) << c.page << " " << unsigned{c.byte};
    }
}

TEST(console_text, line_ends_and_odd_bytes) {
    EXPECT_EQ(console("a\nb\n"), u"a\r\nb\r\n");
    EXPECT_EQ(console("csv\r\nline\r\n"), u"csv\r\nline\r\n");  // CR LF stays as it is
    EXPECT_EQ(console("\n\n"), u"\r\n\r\n");
    EXPECT_EQ(console("Caf\xc3\xa9 \xe2\x95\x94"), u"Caf\u00e9 \u2554");
    EXPECT_EQ(console("\xf0\x9f\x98\x80"), u"\U0001F600");  // a surrogate pair
    EXPECT_EQ(console("\xff\xc3"), u"??");
    EXPECT_EQ(console("\xed\xa0\x80"), u"???");
    // A CR at the end of one write and the LF at the start of the next.
    bool after_cr = false;
    EXPECT_EQ(console("a\r", after_cr), u"a\r");
    EXPECT_EQ(console("\nb\n", after_cr), u"\nb\r\n");
}

std::string utf8_of(const std::u16string& w) {
    std::string out(3 * w.size(), '#');
    out.resize(static_cast<std::size_t>(utf8_from_utf16(w.data(), w.size(), out.data()) - out.data()));
    return out;
}

TEST(utf8_from_utf16, names_in_any_script) {
    EXPECT_EQ(utf8_of(u"plain.dir"), "plain.dir");
    EXPECT_EQ(utf8_of(u"\u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u20ac.dir"),
              "\xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9 \xe2\x82\xac.dir");
    EXPECT_EQ(utf8_of(u"\u540d\u524d.dir"), "\xe5\x90\x8d\xe5\x89\x8d.dir");
    EXPECT_EQ(utf8_of(u"caf\u00e9 \u03b1\u03b2.dir"), "caf\xc3\xa9 \xce\xb1\xce\xb2.dir");
    EXPECT_EQ(utf8_of(u"\U0001F600"), "\xf0\x9f\x98\x80");
    // An unpaired surrogate cannot be UTF-8: it keeps its three bytes, which
    // no well-formed UTF-8 holds, so that two names stay two.
    const char16_t lone[] = {u'a', 0xd800, u'b', 0xdc00, 0xdbff};
    EXPECT_EQ(utf8_of(std::u16string(lone, 5)), "a\xed\xa0\x80" "b\xed\xb0\x80\xed\xaf\xbf");
}

}  // namespace


TEST(file_fields, json_names_escaped_and_made_utf8) {
    // (name, ascii terminal, the fields, the name was UTF-8)
    const struct {
        const char* name;
        bool ascii;
        const char* fields;
        bool well_formed;
    } cases[] = {
        {"a.dir", false, R"({"file":"a.dir","codepage":"437","guess":"given",)", true},
        {"say \"hi\" back\\slash.dir", false, R"({"file":"say \"hi\" back\\slash.dir","codepage":"437","guess":"given",)", true},
        {"line\nbreak\x7f.dir", false, R"({"file":"line\nbreak\u007f.dir","codepage":"437","guess":"given",)", true},
        // C1 and bidirectional controls escaped too: nothing in a name can
        // drive a terminal the JSON is shown on.
        {"esc\x1b\xc2\x9b\xe2\x80\xae.dir", false, R"({"file":"esc\u001b\u009b\u202e.dir","codepage":"437","guess":"given",)", true},
        // Bytes that are not UTF-8, and a U+FFFD of the name's own, as U+FFFD
        // and the byte's digits: distinct, and the bytes can be had back.
        {"\xff\xfe" "old.dir", false, "{\"file\":\"\xef\xbf\xbd" "FF\xef\xbf\xbd" "FEold.dir\",\"codepage\":\"437\",\"guess\":\"given\",", false},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80.dir", false, "{\"file\":\"caf\xc3\xa9 \xf0\x9f\x98\x80.dir\",\"codepage\":\"437\",\"guess\":\"given\",",
         true},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80.dir", true, R"({"file":"caf\u00e9 \ud83d\ude00.dir","codepage":"437","guess":"given",)", true},
        {"bad\xc3.dir", true, R"({"file":"bad\ufffdC3.dir","codepage":"437","guess":"given",)", false},
        {"own\xef\xbf\xbd.dir", false,
         "{\"file\":\"own\xef\xbf\xbd" "EF\xef\xbf\xbd" "BF\xef\xbf\xbd" "BD.dir\",\"codepage\":\"437\",\"guess\":\"given\",", true},
        {"\xed\xa0\x80.dir", false,
         "{\"file\":\"\xef\xbf\xbd" "ED\xef\xbf\xbd" "A0\xef\xbf\xbd" "80.dir\",\"codepage\":\"437\",\"guess\":\"given\",", false},
    };
    for (const auto& c : cases) {
        std::vector<char> out(json_file_room(std::strlen(c.name)));
        bool well_formed = !c.well_formed;
        char* end = put_json_file_fields(out.data(), c.name, std::strlen(c.name), "437", "given", c.ascii, well_formed);
        EXPECT_EQ(std::string(out.data(), end), c.fields) << c.name;
        EXPECT_EQ(well_formed, c.well_formed) << c.name;
    }
}

TEST(file_fields, csv_names_quoted_as_text_fields_are) {
    export_style semicolon;
    semicolon.separator = ';';
    export_style formulas;
    formulas.escape_formulas = true;
    // (name, style, where it is shown, the fields, the name was UTF-8)
    const struct {
        const char* name;
        export_style style;
        display shown;
        const char* fields;
        bool well_formed;
    } cases[] = {
        {"a.dir", {}, display::stored, R"("a.dir","MIK","unsure",)", true},
        {"say \"hi\".dir", semicolon, display::stored, R"("say ""hi"".dir";"MIK";"unsure";)", true},
        {"=SUM(1).dir", formulas, display::stored, R"("'=SUM(1).dir","MIK","unsure",)", true},
        {"=SUM(1).dir", {}, display::stored, R"("=SUM(1).dir","MIK","unsure",)", true},
        // The data as it is, control bytes included; on a terminal as '?'.
        {"line\nbreak\x1b.dir", {}, display::stored, "\"line\nbreak\x1b.dir\",\"MIK\",\"unsure\",", true},
        {"line\nbreak\x1b\xc2\x9b\xe2\x80\xae.dir", {}, display::utf8, R"("line?break???.dir","MIK","unsure",)", true},
        {"caf\xc3\xa9.dir", {}, display::ascii, R"("caf?.dir","MIK","unsure",)", true},
        {"caf\xc3\xa9.dir", {}, display::utf8, "\"caf\xc3\xa9.dir\",\"MIK\",\"unsure\",", true},
        {"\xff" "x.dir", {}, display::stored, "\"\xef\xbf\xbd" "FFx.dir\",\"MIK\",\"unsure\",", false},
        {"\xff" "x.dir", {}, display::utf8, R"("?x.dir","MIK","unsure",)", false},
    };
    for (const auto& c : cases) {
        std::vector<char> out(csv_file_room(std::strlen(c.name)));
        bool well_formed = !c.well_formed;
        char* end =
            put_csv_file_fields(out.data(), c.name, std::strlen(c.name), "MIK", "unsure", c.style, c.shown, well_formed);
        EXPECT_EQ(std::string(out.data(), end), c.fields) << c.name;
        EXPECT_EQ(well_formed, c.well_formed) << c.name;
    }
}
