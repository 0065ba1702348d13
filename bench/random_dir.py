#!/usr/bin/env python3
"""Writes N records of random field values: numbers over their whole range,
strings of any bytes, some holding a NUL and some none. With --ascii the
strings hold printable ASCII only, as real names and titles mostly do.

    random_dir.py [--ascii] N OUT.dir [SEED]
"""
import random
import sys


def random_records(count, seed, ascii_only=False):
    """count records of random values, as bytes."""
    rng = random.Random(seed)
    printable = bytes(range(0x20, 0x7F))
    for _ in range(count):
        rec = bytearray(rng.randbytes(114))
        if ascii_only:
            rec[8:108] = bytes(rng.choice(printable) for _ in range(100))
        for start, span in ((8, 40), (48, 20), (68, 40)):
            nul = rng.randrange(span + span // 2)  # a third hold no NUL
            if nul < span:
                rec[start + nul] = 0
        yield bytes(rec)


def main(argv):
    ascii_only = "--ascii" in argv
    argv = [a for a in argv if a != "--ascii"]
    count, path = int(argv[1]), argv[2]
    seed = int(argv[3]) if len(argv) > 3 else 1
    with open(path, "wb") as out:
        chunk = []
        for rec in random_records(count, seed, ascii_only):
            chunk.append(rec)
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk.clear()
        out.write(b"".join(chunk))


if __name__ == "__main__":
    main(sys.argv)
