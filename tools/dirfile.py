#!/usr/bin/env python3
"""Makes directory files: 114-byte records, numbers little-endian.

As a command it turns a readable table into a directory file:
    tools/dirfile.py [--codepage PAGE] TABLE.tsv OUT.dir
The table has one record a line, tab-separated: file number (hex), From, To,
time (YYYY-MM-DD HH:MM:SS UTC, or seconds), size, title. Blank lines and
lines starting with # are skipped. From, To and Title are written in code
page PAGE (437 unless given; any page quorl reads); \\xNN stands for the byte
NN, and \\\\, \\t, \\n, \\r and \\0 for a backslash, a tab, a line feed, a
carriage return and a NUL. A character the page cannot hold, or a field
longer than its bytes (Title 40, From 20, To 40), is refused with the line
and the field named, and no file is written.
"""
import argparse
import calendar
import re
import struct
import sys
import time

import codepages

RECORD = struct.Struct("<Ii40s20s40si2s")
assert RECORD.size == 114

# The text fields: their names in messages and their bytes.
FIELD_BYTES = {"From": 20, "To": 40, "Title": 40}
ESCAPES = {"\\\\": b"\\", "\\t": b"\t", "\\n": b"\n", "\\r": b"\r", "\\0": b"\0"}


class TableError(Exception):
    pass


def record(file_no=0, from_=b"", to=b"", time=0, size=0, title=b"", spare=b"\0\0"):
    """One record's bytes. Strings are bytes, NUL-padded to their field."""
    return RECORD.pack(file_no & 0xFFFFFFFF, size, title, from_, to, time, spare)


def text_bytes(text, field, codec, page):
    """The bytes of a text field: its characters in the page, escapes as the
    bytes they stand for."""
    out = bytearray()
    for part in re.split(r"(\\x[0-9A-Fa-f]{2}|\\[\\tnr0])", text):
        if part.startswith("\\x") and len(part) == 4:
            out.append(int(part[2:], 16))
        elif part in ESCAPES:
            out += ESCAPES[part]
        else:
            for c in part:
                if c not in codec:
                    raise TableError("%s: %r cannot be written in code page %s" % (field, c, page))
                out.append(codec[c])
    if len(out) > FIELD_BYTES[field]:
        raise TableError("%s: %d bytes, more than the %d the field holds" % (field, len(out), FIELD_BYTES[field]))
    return bytes(out)


def parse_time(text):
    try:
        return int(text)
    except ValueError:
        return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def records_from_table(lines, page="437"):
    """The records of a table's lines; TableError names the line at fault."""
    codec = codepages.codec(page)
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        try:
            fields = line.split("\t")
            if len(fields) != 6:
                raise TableError("%d tab-separated fields where there must be 6" % len(fields))
            file_no, from_, to, when, size, title = fields
            try:
                numbers = int(file_no, 16), parse_time(when), int(size)
            except ValueError as e:
                raise TableError(str(e)) from None
            yield record(numbers[0], text_bytes(from_, "From", codec, page), text_bytes(to, "To", codec, page),
                         numbers[1], numbers[2], text_bytes(title, "Title", codec, page))
        except (TableError, struct.error) as e:
            raise TableError("line %d: %s" % (number, e)) from None


def main(argv):
    parser = argparse.ArgumentParser(prog="dirfile.py", description="Make a directory file from a table.")
    parser.add_argument("--codepage", default="437", help="the code page of the text (default 437)")
    parser.add_argument("table")
    parser.add_argument("out")
    args = parser.parse_args(argv[1:])
    page = codepages.normal(args.codepage)
    if page is None:
        sys.exit("dirfile.py: unknown code page %r; quorl reads %s" % (args.codepage, ", ".join(codepages.PAGES)))
    try:
        with open(args.table, encoding="utf-8") as table:
            data = b"".join(records_from_table(table, page))
    except TableError as e:
        sys.exit("dirfile.py: %s: %s" % (args.table, e))
    # Written only once every record is made: a refused table leaves no file.
    with open(args.out, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main(sys.argv)
