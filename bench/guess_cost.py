#!/usr/bin/env python3
"""What --codepage auto adds to a run, in instructions (callgrind): on files
made to be the guess's worst case, and on 100,000 random records, each
against the same run with the page given.

The worst case: 1,024 records, each with one byte from 0x80 up among letter
pairs no record before it had, so that every record joins the sample and
costs every page still in the running. The byte is one letter each page
reads alike (0x82), one that the pages read as letters of many scripts
(0xA0 to 0xAF, in turn), or every byte from 0x80 up in turn; and, beyond
that, records with one such byte in each of their three fields.

    bench/guess_cost.py QUORL [WORKDIR]

Needs valgrind. Prints one line a file.
"""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import dirfile  # noqa: E402

LETTERS = b"abcdefghijklmnopqrstuvwxyz"


def worst(high_bytes, seed):
    """1,024 records of new letter pairs, each with one byte from 0x80 up."""
    rng = random.Random(seed)
    records = []
    for n in range(1024):
        title = bytearray(rng.choice(LETTERS) for _ in range(39))
        title.insert(rng.randrange(40), high_bytes[n % len(high_bytes)])
        from_ = bytes(rng.choice(LETTERS) for _ in range(20))
        to = bytes(rng.choice(LETTERS) for _ in range(40))
        records.append(dirfile.record(n, from_, to, 0, n, bytes(title)))
    return b"".join(records)


def worst_each_field(seed):
    """1,024 records of new letter pairs with one byte from 0x80 up in each
    of From, To and Title: every text byte of a record joins the sample."""
    rng = random.Random(seed)
    records = []

    def field(n, room):
        text = bytearray(rng.choice(LETTERS) for _ in range(room - 1))
        text.insert(rng.randrange(room), 0x80 + (n * 7 + room) % 128)
        return bytes(text)
    for n in range(1024):
        records.append(dirfile.record(n, field(n, 20), field(n, 40), 0, n, field(n, 40)))
    return b"".join(records)


def random_records(count, seed):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(count * 114))


def instructions(quorl, args, path):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", quorl] + args + [path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    for line in done.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split("Collected :")[1])
    raise SystemExit("callgrind gave no count: " + done.stderr)


def main(argv):
    quorl = argv[1]
    work = argv[2] if len(argv) > 2 else tempfile.mkdtemp()
    files = [
        ("worst case, 0x82 (é in the Latin pages)", worst([0x82], "one letter")),
        ("worst case, 0xA0 to 0xAF in turn", worst(list(range(0xA0, 0xB0)), "many scripts")),
        ("worst case, every byte from 0x80 up in turn", worst(list(range(0x80, 0x100)), "every byte")),
        ("one byte from 0x80 up in each field", worst_each_field("each field")),
        ("100,000 random records", random_records(100000, "random")),
    ]
    for what, data in files:
        path = os.path.join(work, "guess_cost.dir")
        with open(path, "wb") as f:
            f.write(data)
        given = instructions(quorl, ["--codepage", "437"], path)
        guessed = instructions(quorl, ["--codepage", "auto"], path)
        print("%s: %d instructions with --codepage 437, %d with auto: +%d (%.1f%%)" % (
            what, given, guessed, guessed - given, 100 * (guessed - given) / given))


if __name__ == "__main__":
    main(sys.argv)
