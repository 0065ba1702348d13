#!/usr/bin/env python3
"""--json and --csv, run on the built quorl: the output is read back with
Python's own JSON and CSV readers and compared with values worked out here
independently (the date by Python's calendar, the text by its code page 437
codec).

    export_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import csv
import datetime
import io
import json
import os
import re
import struct
import sys
import unittest

from harness import INT32_MAX, INT32_MIN, OPTIONS, Quorl, main, partial_message, record

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from random_dir import random_records  # noqa: E402

FIELDS = ["record", "file_no", "from", "to", "time", "unix_time", "size", "title"]
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def expected(index, data):
    """The fields of one stored record, as the exports must give them."""
    file_no, size, title, from_, to, time, _ = struct.unpack("<Ii40s20s40si2s", data)

    def text(field):
        return field.split(b"\0")[0].decode("cp437")

    when = EPOCH + datetime.timedelta(seconds=time)
    return {"record": index, "file_no": file_no, "from": text(from_), "to": text(to),
            "time": when.strftime("%Y-%m-%dT%H:%M:%SZ"), "unix_time": time, "size": size,
            "title": text(title)}


# Records that between them exercise every field at its edges.
EDGES = [
    record(0x80000001, b"TOPBIT", b"NUMBER", INT32_MIN, INT32_MIN, b"oldest moment, smallest size"),
    record(0xFFFFFFFF, b"ALLONES", b"", INT32_MAX, INT32_MAX, b"newest moment, largest size"),
    record(0, b"", b"", 0, 0, b""),
    record(1, b"F" * 20, b"T" * 40, 951825600, -5, b"X" * 40),  # full fields, no NUL
    record(2, b"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14",
           b"\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f", 68169600, 1, b"\x1b]0;pwned\x07\x1b[2J"),
    record(3, bytes(range(0x80, 0x94)), bytes(range(0x94, 0xBC)), 68256000, 2, bytes(range(0xBC, 0xE4))),
    record(4, bytes(range(0xE4, 0xF8)), bytes(range(0xF8, 0x100)), -1, 3, b"\xb3\xe1\x9b\xff"),
    record(5, b'say "hi"', b"a,b", 86399, 4, b'a"b,c\\d\re\nf'),
    record(6, b"AB\0hidden", b"\0hidden", 86400, 5, b"before\0after"),
]


class Exports(Quorl):
    def export(self, option, records, tail=b""):
        name = self.file("t.dir", b"".join(records) + tail)
        done = self.run_quorl(option, name)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, partial_message(name, len(tail)).replace(
            b"\n", b"\r\n" if OPTIONS.crlf else b"\n"))
        return done.stdout

    def json_values(self, records, tail=b""):
        out = self.export("--json", records, tail)
        # Every control byte is escaped: the only one written is the LF that
        # ends each line.
        self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", out))
        self.assertEqual(out.count(b"\n"), len(records))
        if records:
            self.assertTrue(out.endswith(b"\n"))
        values = [json.loads(line) for line in out.decode("utf-8").split("\n")[:-1]]
        for value in values:
            self.assertEqual(list(value), FIELDS)
        return values

    def csv_values(self, records, tail=b""):
        out = self.export("--csv", records, tail)
        self.assertTrue(out.startswith(b"record,file_no,from,to,time,unix_time,size,title\r\n"))
        self.assertTrue(out.endswith(b"\r\n"))
        rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
        self.assertEqual(rows[0], FIELDS)
        return [dict(zip(FIELDS, row)) for row in rows[1:]]

    def check_values(self, records, tail=b""):
        want = [expected(n, data) for n, data in enumerate(records)]
        self.assertEqual(self.json_values(records, tail), want)
        self.assertEqual(self.csv_values(records, tail),
                         [{k: str(v) for k, v in w.items()} for w in want])
        return want

    def test_every_field_at_its_edges(self):
        want = self.check_values(EDGES)
        # Spot checks that do not lean on the helper above.
        self.assertEqual(want[0]["time"], "1901-12-13T20:45:52Z")
        self.assertEqual(want[1]["time"], "2038-01-19T03:14:07Z")
        self.assertEqual(want[1]["file_no"], 4294967295)
        self.assertEqual(want[6]["title"], "\u2502\u00df\u00a2\u00a0")  # │ ß ¢ no-break space

    def test_random_records_round_trip_to_their_stored_bytes(self):
        records = list(random_records(3000, 114))  # more than two blocks of reads
        self.check_values(records)
        for option in ["--json", "--csv"]:
            values = self.json_values(records) if option == "--json" else self.csv_values(records)
            for data, value in zip(records, values):
                for name, start, span in [("title", 8, 40), ("from", 48, 20), ("to", 68, 40)]:
                    self.assertEqual(value[name].encode("cp437"), data[start:start + span].split(b"\0")[0])

    def test_partial_record_is_left_out(self):
        self.check_values(EDGES[:2], tail=b"x" * 57)

    def test_empty_file(self):
        self.assertEqual(self.export("--json", []), b"")
        self.assertEqual(self.export("--csv", []), b"record,file_no,from,to,time,unix_time,size,title\r\n")

    def test_exact_bytes(self):
        # Written in binary: the same bytes on every platform, a line feed
        # inside a CSV field included.
        rec = record(0x1A, b'say "hi"', b"\xe1\x82", 951825600, -5, b'a"b,c\\d\re\nf\x7f\x1b')
        self.assertEqual(self.export("--json", [rec]),
                         b'{"record":0,"file_no":26,"from":"say \\"hi\\"","to":"\xc3\x9f\xc3\xa9",'
                         b'"time":"2000-02-29T12:00:00Z","unix_time":951825600,"size":-5,'
                         b'"title":"a\\"b,c\\\\d\\re\\nf\\u007f\\u001b"}\n')
        self.assertEqual(self.export("--csv", [rec]),
                         b"record,file_no,from,to,time,unix_time,size,title\r\n"
                         b'0,26,"say ""hi""","\xc3\x9f\xc3\xa9",2000-02-29T12:00:00Z,951825600,-5,'
                         b'"a""b,c\\d\re\nf\x7f\x1b"\r\n')


@unittest.skipUnless(sys.platform.startswith("linux"), "needs Linux devices")
class Failures(Quorl):
    def test_write_failure(self):
        name = self.file("t.dir", record(1) * 3000)
        for option in [b"--json", b"--csv"]:
            with self.subTest(option=option), open("/dev/full", "wb") as full:
                done = self.run_quorl(option, name, stdout=full)
                self.assertRegex(done.stderr, rb"^quorl: cannot write output: [^\r\n]+\r?\n$")
                self.assertEqual(done.returncode, 255)

    @unittest.skipIf(OPTIONS.crlf, "/proc is not a Windows file")
    def test_read_error(self):
        for option, stdout in [(b"--json", b""),
                               (b"--csv", b"record,file_no,from,to,time,unix_time,size,title\r\n")]:
            with self.subTest(option=option):
                self.check([option, b"/proc/self/mem"], stdout, 255, binary=True,
                           stderr=b"quorl: cannot read '/proc/self/mem': Input/output error\n")


if __name__ == "__main__":
    main()
