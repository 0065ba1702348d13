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


INT32 = (-2**31, 2**31 - 1)


def number(text, field, parse, low, high, shown=str):
    """The value of a number field; TableError names the field when it is no
    number or out of the field's range."""
    try:
        value = parse(text)
    except ValueError:
        raise TableError("%s: %r is not %s" % (field, text, {
            "File": "a hexadecimal number",
            "Time": "seconds or YYYY-MM-DD HH:MM:SS",
            "Size": "a decimal number"}[field])) from None
    if not low <= value <= high:
        raise TableError("%s: %s is outside %s to %s" % (field, text, shown(low), shown(high)))
    return value


def parse_time(text):
    try:
        return int(text)
    except ValueError:
        return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def records_from_table(lines, page="437"):
    """The records of a table's lines; TableError names the line at fault."""
    codec = codepages.codec(page)
    for line_number, line in enumerate(lines, 1):
        line = line.rstrip("\n").rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        try:
            fields = line.split("\t")
            if len(fields) != 6:
                raise TableError("%d tab-separated fields where there must be 6" % len(fields))
            file_no, from_, to, when, size, title = fields
            yield record(number(file_no, "File", lambda t: int(t, 16), 0, 0xFFFFFFFF, lambda v: "%X" % v),
                         text_bytes(from_, "From", codec, page), text_bytes(to, "To", codec, page),
                         number(when, "Time", parse_time, *INT32), number(size, "Size", int, *INT32),
                         text_bytes(title, "Title", codec, page))
        except TableError as e:
            raise TableError("line %d: %s" % (line_number, e)) from None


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
        # A byte order mark first, as Notepad and Excel save UTF-8, is no text.
        with open(args.table, encoding="utf-8-sig") as table:
            lines = table.read().split("\n")
    except OSError as e:
        sys.exit("dirfile.py: %s: %s" % (args.table, e.strerror))
    except UnicodeDecodeError as e:
        sys.exit("dirfile.py: %s: not UTF-8 (byte 0x%02X at offset %d)" % (args.table, e.object[e.start], e.start))
    try:
        data = b"".join(records_from_table(lines, page))
    except TableError as e:
        sys.exit("dirfile.py: %s: %s" % (args.table, e))
    # Written only once every record is made: a refused table leaves no file.
    try:
        with open(args.out, "wb") as out:
            out.write(data)
    except OSError as e:
        sys.exit("dirfile.py: %s: %s" % (args.out, e.strerror))


if __name__ == "__main__":
    main(sys.argv)
