#!/usr/bin/env python3
"""What quorl's code-page guess knows: letter-pair statistics of the
languages the PC code pages were written for, taken from the gettext
translations installed on this machine (the .mo files in the system's locale
folder; English from their original strings).

A fifth of the strings (chosen by a hash of the text, so a string used by
many programs is always on the same side) is kept out of the statistics:
bench/guess_accuracy.py measures the guess on that part alone.

As a command it writes the C++ data quorl is built with:
    python3 tools/guessdata.py > src/guess_data.hpp
As a module it gives the held-out text (held_out) and its page form (to_page).
"""
import glob
import math
import os
import random
import re
import struct
import sys
import unicodedata
import zlib

import codepages

LOCALE_DIR = "/usr/share/locale"

# Each language, the locale folders its translations are in, and the pages it
# was written in on the PC. The guess chooses among these pairs.
LANGUAGES = [
    ("en", [], ["437", "850", "858"]),
    ("de", ["de"], ["437", "850", "858"]),
    ("fr", ["fr"], ["437", "850", "858", "863"]),
    ("es", ["es"], ["437", "850", "858"]),
    ("it", ["it"], ["437", "850", "858"]),
    ("nl", ["nl"], ["437", "850", "858"]),
    ("sv", ["sv"], ["437", "850", "858"]),
    ("fi", ["fi"], ["437", "850", "858"]),
    ("pl", ["pl"], ["852"]),
    ("cs", ["cs"], ["852"]),
    ("sk", ["sk"], ["852"]),
    ("hu", ["hu"], ["852"]),
    ("sl", ["sl"], ["852"]),
    ("hr", ["hr"], ["852"]),
    ("ro", ["ro"], ["852"]),
    ("ru", ["ru"], ["866", "855", "1125"]),
    ("uk", ["uk"], ["1125", "866"]),
    ("be", ["be"], ["866", "1125"]),
    ("bg", ["bg"], ["MIK", "866"]),
    ("mk", ["mk"], ["855"]),
    ("sr", ["sr"], ["855"]),
    ("el", ["el"], ["737", "869"]),
    ("he", ["he"], ["862"]),
    ("tr", ["tr"], ["857"]),
    ("pt", ["pt", "pt_PT", "pt_BR"], ["860", "850"]),
    ("is", ["is"], ["861", "850"]),
    ("da", ["da"], ["865", "850", "861"]),
    ("no", ["nb", "nb_NO", "nn", "no"], ["865", "850"]),
    ("lt", ["lt"], ["775"]),
    ("lv", ["lv"], ["775"]),
    ("et", ["et"], ["775"]),
]

# The programs whose translations are read: those a new machine of this kind
# has (Debian 12 with its C++ tools), so that the data does not change with
# whatever else is installed. Their lists of names of countries, regions,
# languages and currencies (iso_*) are left out: they are mostly names in
# other languages, no text of the language.
DOMAINS = frozenset([
    "Linux-PAM", "PackageKit", "adduser", "appstream", "apt", "at-spi2-core", "avahi", "bash", "bfd",
    "binutils", "coreutils", "dglobals-3.2.2", "diffutils", "dpkg", "dpkg-dev", "elfutils", "findutils",
    "fpdoc-3.2.2", "fpdocmk-3.2.2", "gas", "gdk-pixbuf", "gettext-runtime", "gettext-tools", "git", "glib20",
    "gnucobol", "gnupg2", "gnutls30", "gold", "gprof", "grep", "gsettings-desktop-schemas", "gstreamer-1.0",
    "gtk20", "gtk20-properties", "initdb-15", "ld", "libapt-pkg6.0", "libc", "libidn2", "libpq5-15", "make",
    "makeskel-3.2.2", "man-db", "man-db-gnulib", "mit-krb5", "net-tools", "opcodes", "pg_amcheck-15",
    "pg_archivecleanup-15", "pg_basebackup-15", "pg_checksums-15", "pg_config-15", "pg_controldata-15",
    "pg_ctl-15", "pg_dump-15", "pg_resetwal-15", "pg_rewind-15", "pg_test_fsync-15", "pg_test_timing-15",
    "pg_upgrade-15", "pg_verifybackup-15", "pg_waldump-15", "pgscripts-15", "plpgsql-15", "polkit-1",
    "postgres-15", "procps-ng", "psmisc", "psql-15", "python-apt", "sed", "shadow", "shared-mime-info",
    "software-properties", "systemd", "tar", "wget", "wget-gnulib", "xdg-user-dirs", "xkeyboard-config", "xz",
])

# Letters a page lacks, as people wrote them in it: Ukrainian and
# Belarusian і as the Latin i on 866, ґ as г; Romanian ș and ț with the
# cedilla that 852 has. Anything else is written without its accents where
# the page has the bare letter.
SUBSTITUTES = {"і": "i", "І": "I", "ґ": "г", "Ґ": "Г", "ș": "ş", "Ș": "Ş", "ț": "ţ", "Ț": "Ţ", "ў": "у", "Ў": "У"}

# The classes a text byte falls in: 0-25 the ASCII letters, then these, then
# the language's own letters.
BOUNDARY, FOREIGN, SYMBOL, BOX, UNSEEN, FIRST_LETTER = 26, 27, 28, 29, 30, 31
# A character found fewer times than this in a language's text is unseen.
SEEN = 3
MOST_LETTERS = 48

# Costs are -ln P(class | class before it) times SCALE, at most 255.
SCALE = 8
SMOOTHING = 0.3

# Box drawing, blocks and shades are decoration, alike in every language:
# a run of it after a space costs BOX_START, each further one BOX_REPEAT,
# BOX_CHANGE more when it is another character than the one before; beside
# a letter or a symbol it costs BOX_INSIDE (LE╓DOS is no decoration).
BOX_START, BOX_REPEAT, BOX_CHANGE, BOX_INSIDE = 6 * SCALE, SCALE // 2, 3 * SCALE // 2, 12 * SCALE

# English text in the translations is ASCII; English titles borrowed words
# (naïve, Zürich). One English line in LOANWORDS gets a word beyond ASCII of
# the other languages of its pages.
LOANWORDS = 20

# A guess is sure when the page that reads the text differently costs
# MARGIN more on the bytes the two read otherwise, and the text fits the
# language at all: no more than FIT per letter pair on average (random
# bytes cost far more). One telling byte that is a letter in one page and a
# symbol in the other (№ or Ř, ¢ or ø) says nothing by its letter pairs (a
# symbol is rare in any language's words): sure only when its shapes (a
# price, a number sign) put the rival LONE_SYMBOL_MARGIN behind.
MARGIN = 2 * SCALE
LONE_SYMBOL_MARGIN = 3 * SCALE
# ... against the rival, and against every page within LONE_SYMBOL_CLOSE of
# the best (`Į48` named, `Ż48` the rival, `¢48` the page written).
LONE_SYMBOL_CLOSE = 12 * SCALE
FIT = 52

# The guess's other constants, chosen by measuring bench/guess_accuracy.py on
# the held-out text, each with its reason in the header.
NOT_ENGLISH = 6 * SCALE
SWITCH_COST = 4 * SCALE
FAR_BEHIND = 96 * SCALE
LONE_BOX = 12 * SCALE

# The shapes of characters, alike in every language: what a reader sees at
# once in `35 ╒ pro`, `JЂrgen` and `ÍąIGO` before reading a word. Each
# character of a field is one of these; spaces are no shape of their own but
# mark the next character as spaced.
SHAPES = ["edge", "digit", "punctuation", "Latin small", "Latin capital", "Cyrillic small", "Cyrillic capital",
          "Greek small", "Greek capital", "Hebrew", "currency", "symbol", "box drawing", "block", "no character"]
EDGE, DIGIT, PUNCTUATION, LATIN, CURRENCY, SYMBOL_SHAPE, BOX_LINE, BLOCK, NOTHING = 0, 1, 2, 3, 10, 11, 12, 13, 14
SCRIPTS = ["LATIN", "CYRILLIC", "GREEK", "HEBREW"]
# The shape model learns script-blind shapes: a letter is small or capital,
# of the script of the letter before it or of another one. So no script is
# cheaper than another, and a script changing inside a word costs what its
# rarity says.
NEUTRAL = ["edge", "digit", "punctuation", "small", "capital", "small of another script",
           "capital of another script", "currency", "symbol", "box drawing", "block", "no character"]
SHAPE_SMOOTHING = 0.5
# The shapes and the letter pairs see the same characters: the shapes count
# at this share of their nats, so that the two together do not count one
# surprise twice.
SHAPE_WEIGHT = 0.5
# Symbols and decoration as titles hold them, placed by rule in a share of
# the lines the shapes are learned from: one line in SYMBOL_LINES gets a
# symbol, one in FRAME_LINES a frame of box drawing.
SYMBOL_LINES = 4
FRAME_LINES = 16
SHAPE_SYMBOLS = "€£¥¢©®°±·∙¤ƒ½¼«»§№²³¹ⁿ"
# Where a symbol stands, of the four places with_symbols_and_frames knows
# (after a number, before one, after a word, at the end): the number sign
# before a number, degrees, fractions and powers after one or after a word.
SYMBOL_PLACES = {"№": [1], "°": [0], "½": [0], "¼": [0], "²": [0, 2], "³": [0, 2], "¹": [0, 2], "ⁿ": [2]}

# Printf formats, placeholders, markup and entities: not words.
NOT_WORDS = re.compile(r"%(\d+\$)?[-+ #0']*(\*|\d+)?(\.(\*|\d+))?(hh|h|ll|l|L|q|j|z|t|I64)?[a-zA-Z%]"
                       r"|%\([A-Za-z_]+\)[a-z]|\{[^{}]*\}|<[^<>]*>|&[a-zA-Z]+;|\$\{?\w+\}?|\\[a-z]")


def mo_strings(path):
    """The original and translated strings of a .mo file, as (msgid, msgstr)
    pairs of text; none when the file is not UTF-8."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 28:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">" if magic == 0xDE120495 else None
    if order is None:
        return []
    _, count, ids, strs = struct.unpack(order + "4I", data[4:20])
    pairs = []
    try:
        for i in range(count):
            ilen, ioff = struct.unpack(order + "2I", data[ids + 8 * i:ids + 8 * i + 8])
            slen, soff = struct.unpack(order + "2I", data[strs + 8 * i:strs + 8 * i + 8])
            msgid = data[ioff:ioff + ilen].decode("utf-8")
            msgstr = data[soff:soff + slen].decode("utf-8")
            if msgid:
                pairs.append((msgid, msgstr))
    except (UnicodeDecodeError, struct.error):
        return []
    return pairs


def clean(text):
    """The lines of a message as words people read: formats, markup and
    keyboard accelerators taken out."""
    text = NOT_WORDS.sub(" ", text.split("\x04")[-1])
    text = re.sub(r"[_&~](?=\w)", "", text)
    for line in re.split(r"[\n\r\t\x00]+|\\n", text):
        line = " ".join("".join(c if unicodedata.category(c)[0] != "C" else " " for c in line).split())
        if len(line) >= 2 and any(c.isalpha() for c in line):
            yield unicodedata.normalize("NFC", line)


def held_out(text):
    return zlib.crc32(text.encode("utf-8")) % 5 == 0


def strings(language, folders):
    """Every distinct line of the language's translations (English: of the
    originals), in a fixed order."""
    seen = set()
    if folders:
        paths = [p for f in folders for p in sorted(glob.glob(os.path.join(LOCALE_DIR, f, "LC_MESSAGES", "*.mo")))]
    else:
        # The originals are the same in every language: three cover the programs.
        paths = [p for f in ["de", "fr", "ru"] for p in sorted(glob.glob(os.path.join(LOCALE_DIR, f, "LC_MESSAGES", "*.mo")))]
    for path in paths:
        if os.path.basename(path)[:-len(".mo")] not in DOMAINS:
            continue
        for msgid, msgstr in mo_strings(path):
            if not folders:
                texts = msgid.split("\x00")
            elif msgstr.split("\x00")[0] != msgid.split("\x00")[0]:
                texts = msgstr.split("\x00")
            else:
                continue  # left in English
            for text in texts:
                for line in clean(text):
                    # English beyond ASCII in the originals is names in other
                    # languages (of places, of languages): no English text.
                    if not folders and not line.isascii():
                        continue
                    if line not in seen:
                        seen.add(line)
                        yield line


def corpus(language, folders):
    """The language's lines for training and the lines held out."""
    train, test = [], []
    for line in strings(language, folders):
        (test if held_out(line) else train).append(line)
    return train, test


def to_page(text, codec):
    """The text as it could be written in the page (codec: character to
    byte), or None when it holds a letter the page cannot hold."""
    out = []
    for c in text:
        if c in codec:
            out.append(c)
            continue
        if c in SUBSTITUTES and SUBSTITUTES[c] in codec:
            out.append(SUBSTITUTES[c])
            continue
        bare = "".join(x for x in unicodedata.normalize("NFKD", c) if not unicodedata.combining(x))
        if bare and all(x in codec for x in bare):
            out.append(bare)
        elif unicodedata.category(c)[0] != "L":
            out.append(" ")
        else:
            return None
    return " ".join("".join(out).split())


def is_box(c):
    """Box drawing, blocks and shades: the PC's decorations."""
    return 0x2500 <= ord(c) <= 0x25A0


def box_characters(page):
    """The page's box-drawing, block and shade characters."""
    return [c for c in codepages.upper_half(page) if c is not None and is_box(c)]


def decorate(text, boxes, rng, room=None):
    """The text framed by box-drawing characters, as PC titles were: a run
    of one of them, a shade ramp, or a square; within room characters."""
    style = rng.randrange(3)
    shades = [c for c in "░▒▓" if c in boxes]
    if style == 0 and len(shades) == 3:
        left = "".join(shades)
        right = left[::-1]
    elif style == 1 and "■" in boxes:
        left, right = "■", ""
    else:
        left = rng.choice(boxes) * rng.randint(2, 6)
        right = rng.choice([left, ""])
    framed = left + " " + text + (" " + right if right else "")
    if room is not None and len(framed) > room:
        keep = room - len(left) - 1
        framed = left + " " + text[:max(keep, 0)]
    return framed


def fold(c):
    lower = c.lower()
    return lower if len(lower) == 1 else c


def classes_of(text, alphabet, seen):
    """The class of each character; runs of the boundary class as one, and
    the text begins and ends with it."""
    out = [BOUNDARY]
    for c in text:
        c = fold(c)
        if "a" <= c <= "z":
            k = ord(c) - 97
        elif ord(c) < 0x80:
            k = BOUNDARY
        elif c in alphabet:
            k = alphabet[c]
        elif is_box(c):
            k = BOX
        elif c not in seen:
            k = UNSEEN
        elif c.isalpha():
            k = FOREIGN
        else:
            k = SYMBOL
        if k != BOUNDARY or out[-1] != BOUNDARY:
            out.append(k)
    if out[-1] != BOUNDARY:
        out.append(BOUNDARY)
    return out


def training_text(pages, lines):
    """The lines as they would be written in each of the language's pages."""
    for page in pages:
        codec = codepages.codec(page)
        for line in lines:
            text = to_page(line, codec)
            if text:
                yield text


def case_cost(texts):
    """What a capital costs after a small letter, one of them beyond ASCII,
    as -ln P times SCALE: a capital inside a word (naÍve) is a sign of the
    wrong page in every language."""
    after_small = capitals = 0
    for text in texts:
        for x, y in zip(text, text[1:]):
            if x.isalpha() and y.isalpha() and x.islower() and not (x.isascii() and y.isascii()):
                after_small += 1
                capitals += y.isupper()
    return min(255, round(-math.log((capitals + 1) / (after_small + 2)) * SCALE))


def symbols_of(lines):
    """How often each character beyond ASCII that is no letter and no box
    drawing is found in the lines."""
    found = {}
    for line in lines:
        for c in line:
            if ord(c) >= 0x80 and not c.isalpha() and not is_box(c):
                found[c] = found.get(c, 0) + 1
    return found


def model(language, pages, lines, symbols):
    """The language's letters beyond ASCII and the cost of each class pair.
    symbols: how often each symbol is found in the text of every language,
    for symbols are much the same in all of them, and rare in each."""
    texts = list(training_text(pages, lines))
    letters = {}
    total = 0
    for text in texts:
        for c in text:
            c = fold(c)
            if c.isalpha():
                total += 1
            if ord(c) >= 0x80 and not is_box(c):
                letters[c] = letters.get(c, 0) + 1
    own = sorted((c for c in letters if letters[c] * 5000 >= total), key=lambda c: (-letters[c], c))
    own = sorted(own[:MOST_LETTERS])
    alphabet = {c: FIRST_LETTER + i for i, c in enumerate(own)}
    seen = {c: k for c, k in letters.items() if c.isalpha() and k >= SEEN and c not in alphabet}
    seen.update((c, k) for c, k in symbols.items() if k >= SEEN and c not in alphabet)
    n = FIRST_LETTER + len(own)
    counts = [[0] * n for _ in range(n)]
    for text in texts:
        seq = classes_of(text, alphabet, seen)
        for x, y in zip(seq, seq[1:]):
            counts[x][y] += 1
    cost = []
    for x in range(n):
        row = sum(counts[x]) + SMOOTHING * n
        cost += [min(255, round(-math.log((counts[x][y] + SMOOTHING) / row) * SCALE)) for y in range(n)]
    for k in range(n):
        cost[k * n + BOX] = cost[BOX * n + k] = BOX_INSIDE
    cost[BOUNDARY * n + BOX] = BOX_START
    cost[BOX * n + BOUNDARY] = 0
    cost[BOX * n + BOX] = BOX_REPEAT
    return own, alphabet, seen, cost


def every_character():
    """The characters of every page's bytes from 0x80 up."""
    return {c for page in codepages.PAGES for c in codepages.upper_half(page) if c is not None}


def shape(c):
    """The shape class of a character (SHAPES), None for a space."""
    if c is None:
        return NOTHING
    if c == " ":
        return None
    # A superscript digit (2¹⁰, m²) is a digit to the eye.
    if "0" <= c <= "9" or (c.isdigit() and unicodedata.category(c) == "No"):
        return DIGIT
    if is_box(c):
        return BOX_LINE if ord(c) < 0x2580 else BLOCK
    if c.isascii():
        return LATIN + c.isupper() if c.isalpha() else PUNCTUATION
    if c.isalpha():
        script = unicodedata.name(c, "").split(" ")[0]
        if script in SCRIPTS[:3] and (c.islower() or c.isupper()):
            return LATIN + 2 * SCRIPTS.index(script) + c.isupper()
        if script == "HEBREW":
            return LATIN + 6
    return CURRENCY if unicodedata.category(c) == "Sc" else SYMBOL_SHAPE


def is_letter_shape(k):
    return LATIN <= k < CURRENCY


def neutral(before, k):
    """The script-blind shape (NEUTRAL) of shape k after shape `before`."""
    if k < LATIN:
        return k
    if k >= CURRENCY:
        return k - CURRENCY + 7
    small = k == LATIN + 6 or (k - LATIN) % 2 == 0
    other = is_letter_shape(before) and (before - LATIN) // 2 != (k - LATIN) // 2
    return (3 if small else 4) + 2 * other


def shape_steps(text):
    """The shape pairs of a line: (shape before, spaced, shape), from the
    edge before the line to the edge after it."""
    before, spaced = EDGE, False
    for c in text:
        k = shape(c)
        if k is None:
            spaced = True
            continue
        yield before, spaced, k
        before, spaced = k, False
    yield before, spaced, EDGE


def with_symbols_and_frames(lines, symbols, boxes, rng):
    """The lines, a share of them with a symbol after a number, before a
    year, after a word or at the end, or framed by box drawing."""
    for i, line in enumerate(lines):
        if i % SYMBOL_LINES == 0 and symbols:
            c = rng.choice(symbols)
            number = str(rng.choice([rng.randint(1, 99), rng.randint(1980, 1999), rng.randint(100, 9999)]))
            words = line.split()
            place = rng.choice(SYMBOL_PLACES.get(c, [0, 1, 2, 3]))
            if place == 0:  # after a number
                words.insert(rng.randrange(len(words) + 1), number + rng.choice(["", " "]) + c)
            elif place == 1:  # before a number (a year, a price)
                words.insert(rng.randrange(len(words) + 1), c + rng.choice(["", " "]) + number)
            elif place == 2:  # after a word
                at = rng.randrange(len(words))
                words[at] += c
            else:  # at the end, once or as a row
                words.append(c * rng.choice([1, 1, 3]))
            line = " ".join(words)
        elif i % FRAME_LINES == 1 and boxes:
            line = decorate(line, boxes, rng)
        yield line


def with_loanwords(lines, others):
    """English lines, one in LOANWORDS with a word of the other languages'
    lines that has letters beyond ASCII."""
    words = sorted({w for line in others for w in re.findall(r"\w+", line) if not w.isascii() and w.isalpha()})
    rng = random.Random("loanwords")
    out = []
    for i, line in enumerate(lines):
        if i % LOANWORDS == 0 and words:
            at = line.split()
            at.insert(rng.randrange(len(at) + 1), rng.choice(words))
            line = " ".join(at)
        out.append(line)
    return out


def byte_classes(page, alphabet, seen):
    """The class of each byte from 0x80 up on the page for one language, and
    the cost of finding that character among the others of its class: a
    class of one character costs nothing; a letter the language uses now and
    then costs as often as it is found; decoration costs nothing of its own
    (its pairs do), and characters the language never has cost alike."""
    classes, costs = [], []
    unseen = {c for c in every_character() if fold(c) not in alphabet and fold(c) not in seen and not is_box(c)}
    found = {FOREIGN: sum(k for c, k in seen.items() if c.isalpha()),
             SYMBOL: sum(k for c, k in seen.items() if not c.isalpha())}
    for c in codepages.upper_half(page):
        k = UNSEEN if c is None else BOX if is_box(c) else classes_of(c, alphabet, seen)[1]
        if k >= FIRST_LETTER:
            p = 1
        elif k == BOX:
            p = 1
        elif k == UNSEEN:
            p = 1 / len(unseen)
        else:
            p = seen[fold(c)] / found[k]
        classes.append(k)
        costs.append(min(255, round(-math.log(p) * SCALE)))
    return classes, costs


def language_symbols(pages):
    """The symbols of SHAPE_SYMBOLS that some page of the language holds."""
    codecs = [codepages.codec(page) for page in pages]
    return [c for c in SHAPE_SYMBOLS if any(c in codec for codec in codecs)]


def with_titles_marks(language, pages, lines):
    """The language's lines with symbols and frames placed by rule."""
    boxes = box_characters(pages[0]) or box_characters("437")
    return list(with_symbols_and_frames(lines, language_symbols(pages), boxes, random.Random("shapes " + language)))


def shape_model(training):
    """What each shape costs after the one before it, spaced or not: -ln P
    times SCALE, learned script-blind from every language's lines (symbols
    and frames placed among them by rule) in its first page, each language
    weighing alike. Returns the cost table [before][spaced][shape] over
    SHAPES."""
    n = len(NEUTRAL)
    counts = [[[0.0] * n for _ in range(2)] for _ in range(len(SHAPES))]
    for (language, _, pages), lines in zip(LANGUAGES, training):
        codec = codepages.codec(pages[0])
        steps = {}
        for line in lines:
            text = to_page(line, codec)
            if not text:
                continue
            for before, spaced, k in shape_steps(text):
                key = (before, spaced, neutral(before, k))
                steps[key] = steps.get(key, 0) + 1
        total = sum(steps.values())
        for (before, spaced, k), times in steps.items():
            counts[before][spaced][k] += times / total
    cost = []
    for before in range(len(SHAPES)):
        # Shapes no line has before another (no character) learn from a symbol.
        row_of = counts[before] if sum(map(sum, counts[before])) > 0 else counts[SYMBOL_SHAPE]
        for spaced in range(2):
            row = row_of[spaced]
            # Smoothing of half a pair in the weight of one line of the least
            # language: rare shapes stay dearer than frequent ones.
            weight = sum(row) + SHAPE_SMOOTHING * 1e-4 * n
            for k in range(len(SHAPES)):
                p = (row[neutral(before, k)] + SHAPE_SMOOTHING * 1e-4) / weight
                cost.append(min(255, round(-math.log(p) * SCALE * SHAPE_WEIGHT)))
    return cost


def header():
    names = {page: i for i, page in enumerate(codepages.PAGES)}
    lines = [
        "// Generated by tools/guessdata.py from the gettext translations on the",
        "// machine that ran it: letter-pair statistics of each language the code",
        "// pages were written for. Do not edit: run",
        "//     python3 tools/guessdata.py > src/guess_data.hpp",
        "#pragma once",
        "",
        "#include <array>",
        "",
        "namespace guess_data {",
        "",
        "// The classes of text bytes: 0 to 25 the ASCII letters in any case, then",
        "// these; a language's own letters from first_letter on.",
        "inline constexpr unsigned char boundary = %d;  // anything else in ASCII: space, digits, punctuation" % BOUNDARY,
        "inline constexpr unsigned char foreign = %d;   // a letter the language uses now and then" % FOREIGN,
        "inline constexpr unsigned char symbol = %d;    // any other character it uses now and then" % SYMBOL,
        "inline constexpr unsigned char box = %d;       // decoration: box drawing, blocks and shades" % BOX,
        "inline constexpr unsigned char unseen = %d;    // a character its text never has" % UNSEEN,
        "inline constexpr unsigned char first_letter = %d;" % FIRST_LETTER,
        "",
        "// Costs are -ln P(class | class before it) times `scale`.",
        "inline constexpr int scale = %d;" % SCALE,
        "// A guess is sure when every page that reads the text otherwise costs at",
        "// least `margin` more, and the best costs at most `fit` a letter pair.",
        "inline constexpr int margin = %d;" % MARGIN,
        "// One telling byte, once, that is a letter in one page and a symbol in the",
        "// other: sure only when its shapes alone put the rival this far behind.",
        "inline constexpr int lone_symbol_margin = %d;" % LONE_SYMBOL_MARGIN,
        "// ... against the rival and every page this close to the best.",
        "inline constexpr unsigned lone_symbol_close = %d;" % LONE_SYMBOL_CLOSE,
        "inline constexpr int fit = %d;" % FIT,
        "// Where most records are all ASCII (English titles with a loanword or a",
        "// name among them), what a page English was not written in costs more:",
        "// a few nats, which one record of native text outweighs.",
        "inline constexpr unsigned not_english = %d;" % NOT_ENGLISH,
        "// A record read in another language of the page than the candidate's",
        "// own (a Russian title among Ukrainian ones, a loanword): a few nats, less",
        "// than one word of the wrong language costs.",
        "inline constexpr unsigned switch_cost = %d;" % SWITCH_COST,
        "// A page this far behind the best is out of the running: more text of the",
        "// kind the sample holds would not bring it back.",
        "inline constexpr unsigned far_behind = %d;" % FAR_BEHIND,
        "// A record that a page reads with one box-drawing character alone (`99 ╒`",
        "// for `99 €`, `╘ STATO` for `È STATO`): decoration comes in rules and",
        "// frames, so that page's reading of the record costs this much more.",
        "inline constexpr unsigned lone_box = %d;" % LONE_BOX,
        "",
    ]
    candidates = []
    costs = {}
    classes = {}
    latin = {}
    training = [with_titles_marks(language, pages, corpus(language, folders)[0])
                for language, folders, pages in LANGUAGES]
    capital = case_cost([t for (_, _, pages), lines in zip(LANGUAGES, training) for t in training_text(pages, lines)])
    lines[-1:-1] = [
        "// A capital letter after a small one, with a byte from 0x80 up in the pair.",
        "inline constexpr int capital_after_small = %d;" % capital,
        "// Decoration after other decoration, beyond what a repeat costs.",
        "inline constexpr int box_change = %d;" % BOX_CHANGE,
    ]
    symbols = {}
    for text in training:
        for c, k in symbols_of(text).items():
            symbols[c] = symbols.get(c, 0) + k
    western = [t for (_, _, pages), lines in zip(LANGUAGES, training) if "850" in pages for t in lines]
    for index, (language, folders, pages) in enumerate(LANGUAGES):
        train = training[index] if folders else with_loanwords(training[index], western)
        own, alphabet, seen, cost = model(language, pages, train, symbols)
        n = FIRST_LETTER + len(own)
        classes[language] = n
        latin[language] = all(unicodedata.name(c, "").startswith("LATIN") for c in own if c.isalpha())
        lines.append("// %s: %d lines; its letters: %s" % (language, len(train), "".join(own)))
        lines.append("constexpr unsigned char cost_%s[%d * %d] = {" % (language, n, n))
        for at in range(0, len(cost), 24):
            lines.append("    " + ", ".join(str(c) for c in cost[at:at + 24]) + ",")
        lines.append("};")
        costs[language] = (n, cost)
        for page in pages:
            candidates.append((names[page], index, page, language, byte_classes(page, alphabet, seen)))
    shape_cost = shape_model(training)
    lines += ["", "// The shapes of characters: " + ", ".join("%d %s" % (i, k) for i, k in enumerate(SHAPES)) + ";",
              "// ASCII's shapes are the same in every page: the shape of each byte below 0x80,",
              "// 15 for the space, which marks the next shape as spaced.",
              "inline constexpr unsigned shapes = %d;" % len(SHAPES),
              "inline constexpr std::array<unsigned char, 128> ascii_shapes = {"]
    ascii = [shape(chr(b)) if b >= 0x20 and b != 0x7F else PUNCTUATION for b in range(128)]
    ascii = [15 if k is None else k for k in ascii]  # 15: a space, no shape
    for at in range(0, 128, 32):
        lines.append("    " + ", ".join(str(k) for k in ascii[at:at + 32]) + ",")
    lines += ["};", "// What a shape costs after the one before it: [before * 2 + spaced] * 16 + shape,",
              "// -ln P times scale, learned from every language's lines alike (a letter of",
              "// the script of the letter before it or of another), with symbols after",
              "// numbers, before years, after words and at line ends, and frames of box",
              "// drawing, placed by rule in a share of them. A space before the shape",
              "// is `spaced`; the edges of a field are `edge`.",
              "inline constexpr std::array<unsigned char, %d> shape_cost = {" % (len(SHAPES) * 2 * 16)]
    padded = []
    for row in range(len(SHAPES) * 2):
        padded += shape_cost[row * len(SHAPES):(row + 1) * len(SHAPES)] + [255] * (16 - len(SHAPES))
    for at in range(0, len(padded), 32):
        lines.append("    " + ", ".join(str(c) for c in padded[at:at + 32]) + ",")
    lines += ["};"]
    lines += ["", "struct language {", "    const char* name;", "    unsigned char classes;",
              "    const unsigned char* cost;  // [class * classes + next class]",
              "    // Its own letters are Latin ones. The words in ASCII of a language of",
              "    // another script are English's: a name, a command, a loanword. Their",
              "    // own pairs in its text are too few to be a model of Latin text.",
              "    bool latin;", "};", "",
              "inline constexpr std::array<language, %d> languages = {{" % len(LANGUAGES)]
    for language, _, _ in LANGUAGES:
        lines.append('    {"%s", %d, cost_%s, %s},' % (language, classes[language], language,
                                                      "true" if latin[language] else "false"))
    lines.append("}};")
    lines += ["", "// A language in one of its pages, and the class of each byte from 0x80 up.",
              "struct candidate {", "    unsigned char page;      // in codepage_data::pages",
              "    unsigned char language;  // in languages",
              "    std::array<unsigned char, 128> high;  // the class of each byte from 0x80 up",
              "    std::array<unsigned char, 128> own;   // the cost of its character within the class", "};", "",
              "// In the order of the pages, so that of pages that read a text alike the",
              "// first is named.",
              "inline constexpr std::array<candidate, %d> candidates = {{" % len(candidates)]
    for page_index, index, page, language, (high, own) in sorted(candidates, key=lambda c: (c[0], c[1])):
        lines.append("    {%d, %d, {  // %s in %s" % (page_index, index, language, page))
        for at in range(0, 128, 32):
            lines.append("        " + ", ".join(str(c) for c in high[at:at + 32]) + ",")
        lines.append("    }, {")
        for at in range(0, 128, 32):
            lines.append("        " + ", ".join(str(c) for c in own[at:at + 32]) + ",")
        lines.append("    }},")
    lines += ["}};", "", "// Which bytes from 0x80 up each page (in codepage_data::pages) reads as a",
              "// letter, a capital, a small letter, decoration: bit b %% 8 of byte b / 8.",
              "// shape: the shape of each byte from 0x80 up.",
              "struct page_letters {", "    std::array<unsigned char, 16> letter, capital, small, box;",
              "    std::array<unsigned char, 128> shape;", "};", "",
              "inline constexpr std::array<page_letters, %d> letters = {{" % len(codepages.PAGES)]
    for page in codepages.PAGES:
        half = codepages.upper_half(page)

        def mask(test):
            bits = [0] * 16
            for b, c in enumerate(half):
                if c is not None and test(c):
                    bits[b // 8] |= 1 << (b % 8)
            return "{" + ", ".join(str(x) for x in bits) + "}"
        shapes = [shape(c) for c in half]
        lines.append("    {%s,\n     %s,\n     %s,\n     %s,\n     {%s}},  // %s" % (
            mask(str.isalpha), mask(str.isupper), mask(str.islower), mask(is_box),
            ", ".join(str(k) for k in shapes), page))
    lines += ["}};", ""] + least_costs(candidates, costs) + ["", "}  // namespace guess_data", ""]
    return "\n".join(lines)


def least_costs(candidates, costs):
    """Of each page, the least a pair can cost in any of its candidates: with
    a byte from 0x80 up after each ASCII class, before each, and after any
    class; in 8 bits, larger costs as 255."""
    ascii = BOUNDARY + 1
    least = {}
    for page_index, _, _, language, (high, own) in candidates:
        n, cost = costs[language]
        into, out_of, after_any = least.setdefault(page_index, ([[255] * 128 for _ in range(ascii)],
                                                                 [[255] * ascii for _ in range(128)], [255] * 128))
        column = [min(cost[x * n + y] for x in range(n)) for y in range(n)]
        for b in range(128):
            y = high[b]
            after_any[b] = min(after_any[b], column[y] + own[b], 255)
            for x in range(ascii):
                into[x][b] = min(into[x][b], cost[x * n + y] + own[b], 255)
                out_of[b][x] = min(out_of[b][x], cost[y * n + x])
    lines = ["// Of each page, the least any of its candidates' pairs can cost with a byte",
             "// from 0x80 up: [class * 128 + b] after an ASCII class, [least_out_of + b *",
             "// %d + class] before one, [least_after_any + b] after any class; 255 for" % ascii,
             "// that and more.",
             "inline constexpr unsigned least_out_of = %d * 128;" % ascii,
             "inline constexpr unsigned least_after_any = 2 * least_out_of;",
             "inline constexpr std::array<std::array<unsigned char, least_after_any + 128>, %d> least = {{" % len(least)]
    for page_index in sorted(least):
        into, out_of, after_any = least[page_index]
        flat = [c for row in into for c in row] + [c for row in out_of for c in row] + after_any
        lines.append("    {  // %s" % codepages.PAGES[page_index])
        for at in range(0, len(flat), 32):
            lines.append("        " + ", ".join(str(c) for c in flat[at:at + 32]) + ",")
        lines.append("    },")
    lines.append("}};")
    return lines


if __name__ == "__main__":
    sys.stdout.write(header())
