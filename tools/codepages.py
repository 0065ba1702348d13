#!/usr/bin/env python3
"""The PC code pages quorl reads text in, taken from the standard mappings:
Python's codecs for the numbered pages, glibc's iconv for MIK.

As a module it gives the characters of each page (dirfile.py encodes with
them); as a command it writes the C++ data quorl is built with:
    python3 tools/codepages.py > src/codepage_data.hpp
"""
import re
import subprocess
import sys
import unicodedata

# The pages offered, in the order quorl lists them. 864 and 874 are left
# out: 864 puts another character on ASCII's '%', and both leave many bytes
# without a character.
PAGES = ["437", "737", "775", "850", "852", "855", "857", "858", "860", "861", "862", "863",
         "865", "866", "869", "1125", "MIK"]

# What the PC's screen font drew for the bytes 0x01 to 0x1F and 0x7F, the
# same on every page: the characters Unicode gives the IBM PC's glyphs.
# What each page was written for, as quorl names it in messages.
PURPOSES = {"437": "United States", "737": "Greek", "775": "Baltic", "850": "Western European",
            "852": "Central European", "855": "Cyrillic", "857": "Turkish", "858": "Western European",
            "860": "Portuguese", "861": "Icelandic", "862": "Hebrew", "863": "Canadian French",
            "865": "Nordic", "866": "Cyrillic", "869": "Greek", "1125": "Ukrainian", "MIK": "Bulgarian"}
assert sorted(PURPOSES) == sorted(PAGES)

SCREEN_GLYPHS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a"
                 "\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192"
                 "\u2190\u221f\u2194\u25b2\u25bc")
SCREEN_DEL = "\u2302"
assert len(SCREEN_GLYPHS) == 0x1F


def upper_half(page):
    """The characters of the bytes 0x80 to 0xFF: a list of 128, None where
    the page gives the byte none."""
    if page == "MIK":
        done = subprocess.run(["iconv", "-f", "MIK", "-t", "UTF-16LE"], input=bytes(range(0x80, 0x100)),
                              capture_output=True, check=True)
        text = done.stdout.decode("utf-16-le")
        assert len(text) == 128, "iconv's MIK must give every byte a character"
        return list(text)
    chars = []
    for b in range(0x80, 0x100):
        try:
            chars.append(bytes([b]).decode("cp" + page))
        except UnicodeDecodeError:
            chars.append(None)
    return chars


def check(page, chars):
    """What quorl relies on: ASCII below 0x80, and above it characters of the
    Basic Multilingual Plane that are no controls."""
    if page != "MIK":
        assert bytes(range(0x80)).decode("cp" + page) == bytes(range(0x80)).decode("ascii"), page
    for c in chars:
        assert c is None or (len(c) == 1 and ord(c) >= 0xA0 and ord(c) <= 0xFFFF), (page, c)


def codec(page):
    """A map from character to byte for encoding text in the page."""
    table = {chr(b): b for b in range(0x80)}
    for b, c in enumerate(upper_half(page), 0x80):
        if c is not None:
            table.setdefault(c, b)
    return table


def normal(given):
    """The page's name as quorl takes it ("cp866", "IBM866", "mik"), or None."""
    text = given.upper()
    for prefix in ["CP", "IBM"]:
        if text.startswith(prefix) and text[len(prefix):].isdigit():
            text = text[len(prefix):]
    return text if text in PAGES else None


def collation_parts(c):
    """Where character c sorts: (primary, secondary, tertiary). Primary: a
    control first, then spaces, punctuation and symbols by code point, then
    digits, then letters by their base letter (the character without its
    accents, from its decomposition or, for a letter with a stroke and the
    like, its name), Latin before Greek, Cyrillic and Hebrew; secondary: the
    accents; tertiary: small before capital."""
    if ord(c) < 0x20 or ord(c) == 0x7F:
        return (0, 0, 0)
    d = unicodedata.normalize("NFD", c)
    base, marks = d[0], d[1:]
    low = base.lower() if len(base.lower()) == 1 else base
    tertiary = 1 if base != low else 0
    secondary = 1 + sum(ord(m) - 0x2FF for m in marks) if marks else 0
    if base.isdigit():
        return (2 << 16 | ord(base), secondary, tertiary)
    if not base.isalpha():
        return (1 << 16 | ord(base), secondary, tertiary)
    name = re.match(r"LATIN (SMALL|CAPITAL) LETTER (.+?)( WITH .*)?$", unicodedata.name(base, ""))
    if name:
        letter, extra = name.group(2), 0
        letter, extra = {"SHARP S": ("S", 200), "AE": ("A", 201), "DOTLESS I": ("I", 202), "ETH": ("D", 203),
                         "THORN": ("Z", 204), "KRA": ("Q", 205)}.get(letter, (letter, 0))
        if len(letter) == 1:
            # A letter with a stroke sorts as its base letter with an accent.
            return (3 << 16 | ord(letter.lower()), secondary + extra + (100 if name.group(3) and not marks else 0),
                    tertiary)
    return (4 << 16 | ord(low), secondary, tertiary)


def collation_header():
    """The C++ data of where each byte of each page sorts, for the browser
    page's sort."""
    lines = [
        "// Generated by tools/codepages.py --collation from Python's codecs and",
        "// Unicode data (glibc's iconv for MIK). Do not edit: run",
        "//     python3 tools/codepages.py --collation > src/collation_data.hpp",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        "namespace collation_data {",
        "",
        "// Each byte's place, for the pages in codepage_data's order: primary",
        "// weights first, then secondary (accents) and tertiary (case) as",
        "// secondary << 8 | tertiary.",
        "struct page {",
        "    std::array<std::uint32_t, 256> primary;",
        "    std::array<std::uint16_t, 256> minor;",
        "};",
        "",
        "inline constexpr std::array<page, %d> pages = {{" % len(PAGES),
    ]
    for page in PAGES:
        chars = [chr(b) for b in range(0x80)] + [c if c is not None else "\uFFFD" for c in upper_half(page)]
        parts = [collation_parts(c) for c in chars]
        lines.append("    {{  // %s" % page)
        for at in range(0, 256, 8):
            lines.append("        " + ", ".join("0x%06X" % p[0] for p in parts[at:at + 8]) + ",")
        lines.append("    }, {")
        for at in range(0, 256, 12):
            lines.append("        " + ", ".join("0x%04X" % (min(p[1], 255) << 8 | p[2]) for p in parts[at:at + 12]) + ",")
        lines.append("    }},")
    lines += ["}};", "", "}  // namespace collation_data", ""]
    return "\n".join(lines)


def lower_bytes(chars):
    """For each byte from 0x80 up, the byte of its character's lowercase in
    the same page, or itself."""
    at = {c: 0x80 + i for i, c in enumerate(chars) if c is not None}
    out = []
    for i, c in enumerate(chars):
        low = c.lower() if c is not None else None
        out.append(at.get(low, 0x80 + i) if low is not None and len(low) == 1 else 0x80 + i)
    return out


def header():
    lines = [
        "// Generated by tools/codepages.py from the standard mappings (Python's",
        "// codecs; glibc's iconv for MIK). Do not edit: run",
        "//     python3 tools/codepages.py > src/codepage_data.hpp",
        "#pragma once",
        "",
        "#include <array>",
        "",
        "namespace codepage_data {",
        "",
        "// A byte the page gives no character.",
        "inline constexpr char16_t undefined = 0xFFFD;",
        "",
        "// The screen font's characters for the bytes 0x00 to 0x1F (0x00 stays",
        "// NUL) and for 0x7F.",
        "inline constexpr std::array<char16_t, 32> screen_controls = {",
    ]
    glyphs = ["0x0000"] + ["0x%04X" % ord(c) for c in SCREEN_GLYPHS]
    for at in range(0, 32, 8):
        lines.append("    " + ", ".join(glyphs[at:at + 8]) + ",")
    lines += ["};", "inline constexpr char16_t screen_del = 0x%04X;" % ord(SCREEN_DEL), "",
              "struct page {", "    const char* name;", "    const char* purpose;  // what it was written for, short",
              "    std::array<char16_t, 128> upper;  // the bytes 0x80 to 0xFF",
              "    // The byte of each one's small letter in the page (Unicode's lowercase",
              "    // of one character), or the byte itself: for finding text in any case.",
              "    std::array<unsigned char, 128> lower;", "};", "",
              "inline constexpr std::array<page, %d> pages = {{" % len(PAGES)]
    for page in PAGES:
        chars = upper_half(page)
        check(page, chars)
        codes = ["0x%04X" % (0xFFFD if c is None else ord(c)) for c in chars]
        lines.append('    {"%s", "%s", {' % (page, PURPOSES[page]))
        for at in range(0, 128, 8):
            lines.append("        " + ", ".join(codes[at:at + 8]) + ",")
        lines.append("    }, {")
        lower = lower_bytes(chars)
        for at in range(0, 128, 16):
            lines.append("        " + ", ".join("0x%02X" % b for b in lower[at:at + 16]) + ",")
        lines.append("    }},")
    lines += ["}};", "", "// The pages' names, for messages.",
              'inline constexpr char page_list[] = "%s";' % ", ".join(PAGES), "",
              "}  // namespace codepage_data", ""]
    return "\n".join(lines)


if __name__ == "__main__":
    sys.stdout.write(collation_header() if sys.argv[1:] == ["--collation"] else header())
