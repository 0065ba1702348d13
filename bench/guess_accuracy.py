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

    bench/guess_accuracy.py GUESS_BENCH [WORKDIR]
"""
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


def main(argv):
    bench = argv[1]
    work = argv[2] if len(argv) > 2 else tempfile.mkdtemp()
    corpus_path = os.path.join(work, "guess_corpus.bin")
    english = guessdata.corpus("en", [])[1]
    files = []  # (language, page, records, bytes)
    with open(corpus_path, "wb") as corpus:
        for language, folders, pages in guessdata.LANGUAGES:
            lines = english if language == "en" else guessdata.corpus(language, folders)[1]
            for page in pages:
                writer = Writer(language, page, lines, english, random.Random("test %s %s" % (language, page)))
                for size, count in SIZES.items():
                    for _ in range(count):
                        data = b"".join(writer.record() for _ in range(size))
                        corpus.write(struct.pack("<I", size) + data)
                        files.append((language, page, size, text_bytes(data)))
    out = subprocess.run([bench, corpus_path], capture_output=True, text=True, check=True).stdout.split("\n")
    names = {codepages.normal(p): p for p in codepages.PAGES}
    table = {}
    for (language, page, size, present), line in zip(files, out):
        guessed, sure, _ = line.split()
        guessed = "437" if guessed == "-" else names[codepages.normal(guessed)]
        right = reads_alike(guessed, page, present)
        cell = table.setdefault((language, page, size), [0, 0, 0, 0])  # right, right unsure, wrong, wrong unsure
        cell[0 if right else 2] += 1
        cell[1 if right else 3] += sure == "0"
    print("Files read right (of those, told as unsure), by records a file:")
    print()
    print("| Language | Page | " + " | ".join("%d records" % size for size in SIZES) + " |")
    print("|---|---|" + "---|" * len(SIZES))
    totals = {size: [0, 0, 0, 0] for size in SIZES}
    worst = {size: 100.0 for size in SIZES}
    for language, _, pages in guessdata.LANGUAGES:
        for page in pages:
            row = []
            for size in SIZES:
                cell = table[(language, page, size)]
                totals[size] = [a + b for a, b in zip(totals[size], cell)]
                right = 100 * cell[0] / (cell[0] + cell[2])
                worst[size] = min(worst[size], right)
                row.append("%.1f%% (%.1f%%)" % (right, 100 * cell[1] / max(cell[0], 1)))
            print("| %s | %s | %s |" % (language, page, " | ".join(row)))
    print()
    for size in SIZES:
        right, right_unsure, wrong, wrong_unsure = totals[size]
        print("%d records, %d files: %.2f%% read right (worst pair %.1f%%); told as unsure: %.1f%% of those read "
              "right, %s" % (size, right + wrong, 100 * right / (right + wrong), worst[size],
                             100 * right_unsure / max(right, 1),
                             "%d of %d read wrong (%.0f%%)" % (wrong_unsure, wrong, 100 * wrong_unsure / wrong)
                             if wrong else "none read wrong"))


if __name__ == "__main__":
    main(sys.argv)
