#!/usr/bin/env python3
"""Makes directory files: 114-byte records, numbers little-endian.

As a command it turns a readable table into a directory file:
    tools/dirfile.py TABLE.tsv OUT.dir
The table has one record a line, tab-separated: file number (hex), From, To,
time (YYYY-MM-DD HH:MM:SS UTC, or seconds), size, title. Text may hold \\xNN
escapes for any byte. Blank lines and lines starting with # are skipped.
"""
import calendar
import struct
import sys
import time

RECORD = struct.Struct("<Ii40s20s40si2s")
assert RECORD.size == 114


def record(file_no=0, from_=b"", to=b"", time=0, size=0, title=b"", spare=b"\0\0"):
    """One record's bytes. Strings are bytes, NUL-padded to their field."""
    return RECORD.pack(file_no & 0xFFFFFFFF, size, title, from_, to, time, spare)


def text_bytes(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def parse_time(text):
    try:
        return int(text)
    except ValueError:
        return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def records_from_table(lines):
    for line in lines:
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        file_no, from_, to, when, size, title = line.split("\t")
        yield record(int(file_no, 16), text_bytes(from_), text_bytes(to),
                     parse_time(when), int(size), text_bytes(title))


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: dirfile.py TABLE.tsv OUT.dir")
    with open(argv[1], encoding="utf-8") as table:
        data = b"".join(records_from_table(table))
    with open(argv[2], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main(sys.argv)
