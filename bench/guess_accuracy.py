#!/usr/bin/env python3
"""How often --codepage auto reads a directory file right, measured on text
the guess was not made from: the fifth of the gettext translations that
tools/guessdata.py holds out.

For each language in each of its pages, and files of 3, 5, 20 and 200
records, it makes directory files as people wrote them (short titles,
"Re: " replies, names in the language beside ASCII handles, box-drawing
decorations on 437), runs the guess on each (build/bench/guess_bench) and
prints: the share read right (every text byte shows the character it was
written as), the share of right guesses told as unsure, and of wrong
guesses the share told as unsure.

    bench/guess_accuracy.py GUESS_BENCH [WORKDIR] [--pairs] [--new] [--fresh] [--wrong]

--new measures the kinds of files the guess was not made from alone.
--fresh measures text written by rule for each language in each of its
pages: pure text, mostly English, names of people, prices and signs,
leftovers after the NULs, in files of 3, 20 and 200 records; and prints
tables by kind and by size.
--wrong lists each file read wrong, and writes it to WORKDIR as
wrong-N.dir to be tried with quorl --guess.
"""
import functools
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import codepages  # noqa: E402
import dirfile  # noqa: E402
import guessdata  # noqa: E402

SIZES = {3: 300, 5: 400, 20: 100, 200: 20}  # records a file: files


def fit(text, room):
    """The text cut at a word to at most room characters."""
    if len(text) <= room:
        return text
    cut = text[:room + 1].rsplit(" ", 1)[0]
    return cut if cut and len(cut) <= room else text[:room]


class Writer:
    """Titles and names of one language as one page can hold them."""

    def __init__(self, language, page, lines, english, rng):
        self.codec = codepages.codec(page)
        self.language = language
        self.page = page
        self.rng = rng
        self.titles = [t for t in (guessdata.to_page(line, self.codec) for line in lines) if t]
        words = {w.strip(".,:;!?()\"'") for t in self.titles for w in t.split()}
        self.names = sorted(w for w in words if len(w) >= 3 and all(c.isalpha() for c in w))
        self.handles = sorted({w.strip(".,:;!?()\"'") for t in english for w in t.split()
                               if 3 <= len(w) <= 10 and w.isascii() and w.isalpha()})
        self.boxes = guessdata.box_characters(page)

    def name(self, room):
        rng = self.rng
        if rng.random() < 0.4 or not self.names:
            handle = rng.choice(self.handles)
            return fit(handle.upper() if rng.random() < 0.5 else handle.capitalize(), room)
        name = rng.choice(self.names)
        if rng.random() < 0.4:
            name += " " + rng.choice(self.names)
        cased = name.upper() if rng.random() < 0.2 else name.title()
        # As found where the page lacks a capital.
        return fit(cased if all(c in self.codec for c in cased) else name, room)

    def title(self):
        rng = self.rng
        title = fit(rng.choice(self.titles), 40)
        if rng.random() < 0.2:
            title = fit("Re: " + title, 40)
        if self.page == "437" and rng.random() < 0.15:
            title = guessdata.decorate(title, self.boxes, rng, 40)
        return title

    def encode(self, text):
        return bytes(self.codec[c] for c in text)

    def record(self):
        rng = self.rng
        return dirfile.record(rng.getrandbits(32), self.encode(self.name(20)), self.encode(self.name(40)),
                              rng.randrange(0, 1 << 31), rng.randrange(-5, 1 << 20), self.encode(self.title()))


def text_bytes(records):
    """Every text byte of the records, up to each field's first NUL."""
    out = set()
    for at in range(0, len(records), 114):
        for start, span in ((8, 40), (48, 20), (68, 40)):
            out.update(records[at + start:at + start + span].split(b"\0")[0])
    return out


def reads_alike(a, b, present):
    ua, ub = codepages.upper_half(a), codepages.upper_half(b)
    return all(ua[x - 0x80] == ub[x - 0x80] for x in present if x >= 0x80)


# Names and words English took from other languages, as English titles hold
# them; each file uses those its page can hold.
LOANWORDS = ["naïve", "café", "Zürich", "Gödel", "Señor", "Ångström", "Brontë", "Curaçao", "Pokémon",
             "Smörgåsbord", "Crème brûlée", "résumé", "façade", "jalapeño", "Müller", "Mötley Crüe",
             "déjà vu", "São Paulo", "Björk", "Åland", "Fiancée", "El Niño", "Häagen", "Möbius",
             "Citroën", "Nestlé", "Über", "entrée", "coöperate", "Renée", "Dvořák"]


class English:
    """ASCII records: English titles of the held-out text, ASCII handles."""

    def __init__(self, lines, rng):
        self.rng = rng
        self.titles = lines
        self.handles = sorted({w.strip(".,:;!?()\"'") for t in lines for w in t.split()
                               if 3 <= len(w) <= 10 and w.isascii() and w.isalpha()})

    def handle(self):
        h = self.rng.choice(self.handles)
        return (h.upper() if self.rng.random() < 0.5 else h.capitalize()).encode("ascii")

    def title(self, text=None):
        title = fit(text if text is not None else self.rng.choice(self.titles), 40)
        if self.rng.random() < 0.2:
            title = fit("Re: " + title, 40)
        return title

    def record(self, title=None):
        rng = self.rng
        return dirfile.record(rng.getrandbits(32), self.handle(), self.handle(), rng.randrange(0, 1 << 31),
                              rng.randrange(0, 1 << 20), title if title is not None else self.title().encode("ascii"))


def frame_records(writer, english, rng):
    """Three records of a frame of the page's box drawing around an ASCII
    line, as file areas were headed; or of its shades or blocks."""
    boxes = set(writer.boxes)
    width = rng.randint(8, 30)
    inner = fit("FILE AREA %d" % rng.randint(1, 99) if rng.random() < 0.5 else english.rng.choice(english.titles).upper(),
                width)
    styles = [s for s in ("╔═╗║╚╝", "┌─┐│└┘", "╒═╕│╘╛", "╓─╖║╙╜") if set(s) <= boxes]
    if styles and rng.random() < 0.8:
        tl, h, tr, v, bl, br = rng.choice(styles)
        lines = [tl + h * (width + 2) + tr, v + " " + inner.ljust(width) + " " + v, bl + h * (width + 2) + br]
    else:
        shade = [c for c in "░▒▓█▀▄■" if c in boxes] or sorted(boxes)
        c = rng.choice(shade)
        lines = [c * (width + 4), c + " " + inner.ljust(width) + " " + c, c * (width + 4)]
    return [english.record(writer.encode(line[:40])) for line in lines]


def loanword_title(english, codec, rng):
    words = [w for w in LOANWORDS if all(c in codec for c in w)]
    title = rng.choice(english.titles).split()
    title.insert(rng.randrange(len(title) + 1), rng.choice(words))
    return fit(" ".join(title), 40)


def with_leftovers(data, rng, earlier):
    """The records with each field's bytes after its first NUL filled as a
    program that never cleared its buffer left them: the tail of an earlier,
    longer text, or any bytes."""
    out = bytearray(data)
    for at in range(0, len(out), 114):
        for start, span in ((8, 40), (48, 20), (68, 40)):
            field = out[at + start:at + start + span]
            n = field.find(b"\0")
            if n < 0 or n + 1 >= span:
                continue
            junk = earlier[n + 1:span] if rng.random() < 0.5 else bytes(rng.randrange(256) for _ in range(span))
            junk = junk[:span - n - 1]
            out[at + start + n + 1:at + start + n + 1 + len(junk)] = junk
    return bytes(out)


# Text with a symbol between words or after a number, in pages that hold it.
SYMBOLS = {"858": ["99 €", "Price: 5 € each", "€ 20"], "850": ["© 1994", "Software ® Inc", "© Microsoft"],
           "437": ["50 ¢", "£ 10", "¥ 100"]}


def kept_files(english_lines):
    """Files as they were kept: with leftovers after the NULs, two languages
    of one page side by side, and symbols among English."""
    for language, folders, pages in guessdata.LANGUAGES:
        if language == "en":
            continue
        lines = guessdata.corpus(language, folders)[1]
        for page in pages:
            rng = random.Random("kept %s %s" % (language, page))
            writer = Writer(language, page, lines, english_lines, rng)
            for _ in range(20):
                earlier = writer.encode(fit(writer.title() + " " + writer.title(), 40)).ljust(40, b" ")
                yield "20 with leftovers", language, page, with_leftovers(
                    b"".join(writer.record() for _ in range(20)), rng, earlier)
            others = [(l, f) for l, f, p in guessdata.LANGUAGES if page in p and l not in (language, "en")]
            for other, other_folders in others:
                second = Writer(other, page, guessdata.corpus(other, other_folders)[1], english_lines, rng)
                for _ in range(5):
                    records = [writer.record() for _ in range(10)] + [second.record() for _ in range(10)]
                    rng.shuffle(records)
                    yield "two languages of a page", language, page, b"".join(records)
    for page, symbols in SYMBOLS.items():
        codec = codepages.codec(page)
        rng = random.Random("symbols %s" % page)
        english = English(english_lines, rng)
        for _ in range(60):
            records = [english.record() for _ in range(8)]
            title = fit(rng.choice(english.titles) + " " + rng.choice(symbols), 40)
            if all(c in codec for c in title):
                records[rng.randrange(8)] = english.record(bytes(codec[c] for c in title))
            yield "symbols among English", "en", page, b"".join(records)


# The Western languages whose text 850 holds, for files that mix them.
WESTERN = ["de", "fr", "es", "it", "nl", "sv", "fi", "da", "no", "pt", "is"]


@functools.lru_cache(maxsize=None)
def held_out_lines(language):
    folders = {language: f for language, f, _ in guessdata.LANGUAGES}
    return guessdata.corpus(language, folders[language])[1]


def held_out_writers(page, languages, english_lines, rng):
    """A Writer for each of the languages, of its held-out text in the page."""
    return [Writer(language, page, held_out_lines(language), english_lines, rng) for language in languages]


def names_of(writer):
    """The words of a writer's text with a letter beyond ASCII, as names are
    written (capitalized), that its page holds."""
    return [n.capitalize() for n in writer.names
            if not n.isascii() and all(c in writer.codec for c in n.capitalize())]


def person(names, rng, upper=False):
    """A first and a last name, or one of them."""
    name = rng.choice(names) + (" " + rng.choice(names) if rng.random() < 0.6 else "")
    return name.upper() if upper else name


# Symbols as titles hold them: a currency after (or before) a number, a
# copyright sign before a year, a registered sign after a word, degrees and
# halves after numbers; each file uses those its page holds.
def with_symbol(title, codec, rng):
    number = str(rng.choice([rng.randint(1, 99), rng.randint(100, 9999)]))
    year = str(rng.randint(1980, 1999))
    rules = [lambda: number + " " + c for c in "€£¥¢" if c in codec]
    rules += [lambda: c + " " + number for c in "£$" if c in codec]
    rules += [lambda: "© " + year] if "©" in codec else []
    rules += [lambda: "(c) " + year + " ©"] if "©" in codec else []
    rules += [lambda: number + "°"] if "°" in codec else []
    rules += [lambda: number + "½"] if "½" in codec else []
    words = title.split()
    if "®" in codec and words and rng.random() < 0.2:
        at = rng.randrange(len(words))
        words[at] += "®"
        return fit(" ".join(words), 40)
    symbol = rng.choice(rules)()
    digits = [i for i, w in enumerate(words) if w.isdigit()]
    if digits and rng.random() < 0.5:
        words.insert(digits[0] + 1, symbol.split(" ")[-1] if symbol[0].isdigit() else symbol)
        return fit(" ".join(words), 40)
    symbol_text = " " + symbol
    return fit(title, 40 - len(symbol_text)) + symbol_text


def with_dots(title, codec, rng):
    """A title ending in dots or a bullet, as lists and menus wrote them."""
    endings = [e for e in ("∙∙∙", " ∙∙∙", "···", " ·", " ∙", "·") if all(c in codec for c in e)]
    ending = rng.choice(endings)
    return fit(title, 40 - len(ending)) + ending


def with_titles(writer, rng, least, most, made):
    """Eight of a writer's records, least to most of them with a title the
    rule `made` makes of one of its own."""
    records = [writer.record() for _ in range(8)]
    for at in rng.sample(range(8), rng.randint(least, most)):
        title = made(writer.title(), writer.codec, rng)
        records[at] = dirfile.record(at, writer.encode(writer.name(20)), writer.encode(writer.name(40)),
                                     rng.randrange(1 << 31), at, writer.encode(title))
    return b"".join(records)


def new_kinds(english_lines):
    """Kinds of files the guess was not made from, by rules from held-out
    text: symbols after numbers and before years, Western names in From and
    To beside English titles, several Western languages of one page in one
    file, Portuguese names in 860, titles ending in dots or bullets, Spanish
    names in capitals."""
    for page in ("437", "850", "858"):
        rng = random.Random("symbols in text %s" % page)
        writers = held_out_writers(page, ["en", "de", "fr", "es", "it", "nl", "sv", "fi"], english_lines, rng)
        for n in range(120):
            writer = writers[n % len(writers)]
            data = with_titles(writer, rng, 1, 3, with_symbol)
            yield "symbols after numbers, before years", writer.language, page, data
    for page in ("437", "850", "858"):
        rng = random.Random("western names %s" % page)
        writers = held_out_writers(page, WESTERN, english_lines, rng)
        english = English(english_lines, rng)
        for n in range(120):
            names = names_of(writers[n % len(writers)]) + names_of(rng.choice(writers))
            records = []
            for r in range(rng.randint(5, 20)):
                who = [english.handle() if rng.random() < 0.3 else
                       writers[0].encode(guessdata.to_page(fit(person(names, rng, rng.random() < 0.15), room),
                                                           writers[0].codec)) for room in (20, 40)]
                records.append(dirfile.record(r, who[0], who[1], rng.randrange(1 << 31), r,
                                              english.title().encode("ascii")))
            yield "Western names, English titles", "western", page, b"".join(records)
    for page in ("850", "437", "858"):
        rng = random.Random("latin languages %s" % page)
        written = [language for language, _, pages in guessdata.LANGUAGES if page in pages and language != "en"]
        writers = held_out_writers(page, written, english_lines, rng)
        for _ in range(120):
            chosen = rng.sample(writers, rng.randint(2, 4))
            records = [rng.choice(chosen).record() for _ in range(rng.randint(6, 20))]
            yield "Western languages of one page", "western", page, b"".join(records)
    for page in ("860", "850"):
        rng = random.Random("portuguese names %s" % page)
        writer = held_out_writers(page, ["pt"], english_lines, rng)[0]
        english = English(english_lines, rng)
        names = names_of(writer)
        for _ in range(120):
            records = []
            for r in range(rng.randint(4, 16)):
                who = [english.handle() if rng.random() < 0.4 else writer.encode(fit(person(names, rng), room))
                       for room in (20, 40)]
                title = english.title()
                if rng.random() < 0.2:
                    title = fit(title + " " + person(names, rng), 40)
                records.append(dirfile.record(r, who[0], who[1], rng.randrange(1 << 31), r, writer.encode(title)))
            yield "Portuguese names, English titles", "pt", page, b"".join(records)
    for page, languages in (("437", ["fr", "de", "es", "sv", "en"]), ("850", ["fr", "it", "es", "nl"]),
                            ("865", ["da", "no"]), ("863", ["fr"]), ("860", ["pt"]), ("861", ["is"])):
        rng = random.Random("dots %s" % page)
        writers = held_out_writers(page, languages, english_lines, rng)
        for n in range(60 if len(languages) == 1 else 100):
            writer = writers[n % len(writers)]
            data = with_titles(writer, rng, 2, 8, with_dots)
            yield "titles ending in dots or bullets", writer.language, page, data
    for page in ("437", "850", "858"):
        rng = random.Random("spanish capitals %s" % page)
        writer = held_out_writers(page, ["es"], english_lines, rng)[0]
        english = English(english_lines, rng)
        names = names_of(writer)
        for _ in range(120):
            records = []
            for r in range(rng.randint(4, 16)):
                who = [writer.encode(guessdata.to_page(fit(person(names, rng, True), room), writer.codec))
                       for room in (20, 40)]
                title = writer.title() if rng.random() < 0.5 else english.title()
                if rng.random() < 0.3:
                    title = guessdata.to_page(title.upper(), writer.codec) or title
                records.append(dirfile.record(r, who[0], who[1], rng.randrange(1 << 31), r, writer.encode(title)))
            yield "Spanish names in capitals", "es", page, b"".join(records)


def fresh_symbol(title, codec, rng):
    """A title with a price or a sign as titles held them: with_symbol's, or
    the number sign before a number, a power after a unit."""
    rules = [lambda: with_symbol(title, codec, rng)]
    if "№" in codec:
        rules.append(lambda: fit(title, 34) + " № %d" % rng.randint(1, 99))
    if "²" in codec:
        rules.append(lambda: fit(title, 32) + " %d m²" % rng.randint(2, 999))
    made = rng.choice(rules)()
    # with_symbol's currency rules may name a sign the page lacks.
    return made if all(c in codec for c in made) else fit(title, 36) + " %d%%" % rng.randint(1, 99)


FRESH_SIZES = {3: 6, 20: 3, 200: 1}  # records a file: files of each kind


def fresh_files(english_lines):
    """Files of text written by rule from held-out lines, for each language
    in each of its pages: pure text, mostly English with a few native
    records, names of people in From and To beside English titles, prices
    and signs in titles, and leftovers after the NULs; of 3, 20 and 200
    records. Kind and size as "kind|size"."""
    for language, _, pages in guessdata.LANGUAGES:
        if language == "en":
            continue
        for page in pages:
            rng = random.Random("fresh %s %s" % (language, page))
            writer = held_out_writers(page, [language], english_lines, rng)[0]
            english = English(english_lines, rng)
            names = names_of(writer)
            for size, count in FRESH_SIZES.items():
                for _ in range(count):
                    yield "pure text|%d" % size, language, page, b"".join(writer.record() for _ in range(size))
                    records = [english.record() for _ in range(size)]
                    for at in rng.sample(range(size), max(1, size // 5)):
                        records[at] = writer.record()
                    yield "mostly English|%d" % size, language, page, b"".join(records)
                    records = []
                    for r in range(size):
                        who = [english.handle() if rng.random() < 0.3 or not names else
                               writer.encode(guessdata.to_page(fit(person(names, rng, rng.random() < 0.1), room),
                                                               writer.codec) or fit(person(names, rng), room))
                               for room in (20, 40)]
                        records.append(dirfile.record(r, who[0], who[1], rng.randrange(1 << 31), r,
                                                      english.title().encode("ascii")))
                    if not any(b >= 0x80 for b in text_bytes(b"".join(records))):
                        records[0] = writer.record()
                    yield "names of people|%d" % size, language, page, b"".join(records)
                    records = [writer.record() for _ in range(size)]
                    for at in rng.sample(range(size), max(1, size // 3)):
                        records[at] = dirfile.record(at, writer.encode(writer.name(20)), writer.encode(writer.name(40)),
                                                     rng.randrange(1 << 31), at,
                                                     writer.encode(fresh_symbol(writer.title(), writer.codec, rng)))
                    yield "prices and signs|%d" % size, language, page, b"".join(records)
                    earlier = writer.encode(fit(writer.title() + " " + writer.title(), 40)).ljust(40, b" ")
                    yield "leftovers after the NULs|%d" % size, language, page, with_leftovers(
                        b"".join(writer.record() for _ in range(size)), rng, earlier)


def make_files(english_lines):
    """(kind, language, page, data) of every file measured."""
    for language, folders, pages in guessdata.LANGUAGES:
        lines = english_lines if language == "en" else guessdata.corpus(language, folders)[1]
        for page in pages:
            rng = random.Random("test %s %s" % (language, page))
            writer = Writer(language, page, lines, english_lines, rng)
            english = English(english_lines, random.Random("english %s %s" % (language, page)))
            for size, count in SIZES.items():
                for _ in range(count):
                    yield "%d records" % size, language, page, b"".join(writer.record() for _ in range(size))
            if language == "en":
                continue
            for n, k, count in ((100, 5, 40), (500, 20, 10)):
                for _ in range(count):
                    records = [english.record() for _ in range(n)]
                    for _ in range(k):
                        records.insert(rng.randrange(len(records) + 1), writer.record())
                    yield "%d English + %d" % (n, k), language, page, b"".join(records)
            for _ in range(60):
                records = frame_records(writer, english, rng) + [writer.record() for _ in range(2)]
                yield "frame + 2", language, page, b"".join(records)
            for _ in range(6):
                records = [english.record() for _ in range(1100)] + [writer.record() for _ in range(5)]
                yield "1100 ASCII + 5 late", language, page, b"".join(records)
    yield from kept_files(english_lines)
    yield from new_kinds(english_lines)
    for page in ("437", "850", "858"):
        codec = codepages.codec(page)
        rng = random.Random("loanwords %s" % page)
        english = English(english_lines, rng)
        for _ in range(300):
            records = [english.record() for _ in range(8)]
            for at in rng.sample(range(8), 2):
                records[at] = english.record(bytes(codec[c] for c in loanword_title(english, codec, rng)))
            yield "loanwords 2 of 8", "en", page, b"".join(records)
        yield "Re: naïve", "en", page, english.record(bytes(codec[c] for c in "Re: naïve"))
    rng = random.Random("box drawing")
    english = English(english_lines, rng)
    writer = Writer("en", "437", english_lines, english_lines, rng)
    for _ in range(100):
        width = rng.randint(3, 38)
        rule = english.record(writer.encode(rng.choice("═─▀▄█░▒▓■") * width))
        yield "box drawing alone", "box", "437", rule
        yield "box drawing alone", "box", "437", b"".join(frame_records(writer, english, rng))


def main(argv):
    bench = argv[1]
    rest = [a for a in argv[2:] if not a.startswith("--")]
    work = rest[0] if rest else tempfile.mkdtemp()
    corpus_path = os.path.join(work, "guess_corpus.bin")
    english_lines = guessdata.corpus("en", [])[1]
    files = []  # (kind, language, page, text bytes)
    with open(corpus_path, "wb") as corpus:
        made = (new_kinds(english_lines) if "--new" in argv else fresh_files(english_lines) if "--fresh" in argv
                else make_files(english_lines))
        for kind, language, page, data in made:
            corpus.write(struct.pack("<I", len(data) // 114) + data)
            files.append((kind, language, page, text_bytes(data), data if "--wrong" in argv else None))
    out = subprocess.run([bench, corpus_path, "--rank"], capture_output=True, text=True,
                         check=True).stdout.split("\n")
    names = {codepages.normal(p): p for p in codepages.PAGES}
    table = {}
    kinds = []
    not_best = []  # files where the page named first does not show the best figure
    wrong_files = 0
    for (kind, language, page, present, data), line in zip(files, out):
        parts = line.split(" | ")
        guessed, sure, _ = parts[0].split()
        fits = [int(part.split()[-1]) for part in parts[1:]]
        if fits and fits[0] > min(fits):
            not_best.append(kind)
        guessed = "437" if guessed == "-" else names[codepages.normal(guessed)]
        # Box drawing alone is to be named 437; everything else read as written.
        right = guessed == "437" if language == "box" else reads_alike(guessed, page, present)
        # A lone loanword may as well be told as unsure.
        right = right or (kind == "Re: naïve" and sure == "0")
        if not right and data is not None:
            name = os.path.join(work, "wrong-%d.dir" % wrong_files)
            with open(name, "wb") as f:
                f.write(data)
            print("wrong: %s | %s %s | read as %s, %s | %s" % (kind, language, page, guessed,
                                                              "sure" if sure == "1" else "unsure", name))
            wrong_files += 1
        if kind not in kinds:
            kinds.append(kind)
        cell = table.setdefault((kind, language, page), [0, 0, 0, 0])  # right, right unsure, wrong, wrong unsure
        cell[0 if right else 2] += 1
        cell[1 if right else 3] += sure == "0"
    if "--pairs" in argv:
        print("| Language | Page | " + " | ".join(kinds) + " |")
        print("|---|---|" + "---|" * len(kinds))
        for language, _, pages in guessdata.LANGUAGES:
            for page in pages:
                row = []
                for kind in kinds:
                    cell = table.get((kind, language, page))
                    row.append("%.1f%%" % (100 * cell[0] / (cell[0] + cell[2])) if cell else "")
                print("| %s | %s | %s |" % (language, page, " | ".join(row)))
        print()
    if "--fresh" in argv:
        # By kind, and by size, over every pair.
        for part, heading in ((0, "Kind"), (1, "Records a file")):
            grouped = {}
            for (kind, language, page), cell in table.items():
                key = kind.split("|")[part]
                grouped[key] = [a + b for a, b in zip(grouped.get(key, [0, 0, 0, 0]), cell)]
            print("| %s | Files | Read right | Right but told unsure | Wrong and told sure |" % heading)
            print("|---|---|---|---|---|")
            for key, (right, right_unsure, wrong, wrong_unsure) in grouped.items():
                print("| %s | %d | %.1f%% | %.1f%% | %d (%.2f%%) |" % (
                    key, right + wrong, 100 * right / (right + wrong), 100 * right_unsure / max(right, 1),
                    wrong - wrong_unsure, 100 * (wrong - wrong_unsure) / (right + wrong)))
            print()
        pairs = len({(language, page) for _, language, page in table})
        right, right_unsure, wrong, wrong_unsure = [sum(c[i] for c in table.values()) for i in range(4)]
        print("All %d files (%d language/page pairs): %.1f%% read right, %.2f%% of those (%d) told unsure, "
              "%d read wrong and told sure (%.2f%%)" % (right + wrong, pairs, 100 * right / (right + wrong),
                                                     100 * right_unsure / max(right, 1), right_unsure,
                                                     wrong - wrong_unsure,
                                                     100 * (wrong - wrong_unsure) / (right + wrong)))
        print()
    print("| Files of | Files | Read right | Worst pair | Right but told unsure | Wrong and told sure |")
    print("|---|---|---|---|---|---|")
    all_files = wrong_sure = 0
    for kind in kinds:
        cells = {key: cell for key, cell in table.items() if key[0] == kind}
        right, right_unsure, wrong, wrong_unsure = [sum(c[i] for c in cells.values()) for i in range(4)]
        worst = min(100 * c[0] / (c[0] + c[2]) for c in cells.values())
        worst_key = min(cells, key=lambda k: cells[k][0] / (cells[k][0] + cells[k][2]))
        all_files += right + wrong
        wrong_sure += wrong - wrong_unsure
        print("| %s | %d | %.2f%% | %.1f%% (%s %s) | %.1f%% | %d |" % (
            kind, right + wrong, 100 * right / (right + wrong), worst, worst_key[1], worst_key[2],
            100 * right_unsure / max(right, 1), wrong - wrong_unsure))
    print()
    print("Over all %d files: %d read wrong and told sure (%.2f%%)" % (all_files, wrong_sure,
                                                                      100 * wrong_sure / all_files))
    print("The page named shows the best figure of --guess in %d files of %d%s" % (
        all_files - len(not_best), all_files, "; not in: " + ", ".join(sorted(set(not_best))) if not_best else ""))


if __name__ == "__main__":
    main(sys.argv)
