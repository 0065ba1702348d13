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

import hashlib
import shutil
import subprocess
import zipfile

from harness import (INT32_MAX, INT32_MIN, OPTIONS, Quorl, cannot_open, lines, main, openpyxl_module,
                     partial_message, record, workbook_sheets)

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


# Titles and names a spreadsheet would take as formulas, text that looks
# like the workbook's own escapes, XML's special characters.
HOSTILE = [
    record(10, b"-=Ghost=-", b"+1", 0, 0, b"=1+1"),
    record(11, b"@SUM(A1)", b"=cmd|' /C calc'!A0", 1, 1, b'=HYPERLINK("x","click")'),
    record(12, b"'=1+1", b"007", 2, 2, b"3/4 and 1e5"),
    record(13, b"_x0041_", b"_X00e9_ _x12_", 3, 3, b"<b>&amp;</b> ]]> x_x005F_y"),
    record(14, b" lead", b"trail ", 4, 4, b"\ttab\nline\rcr\x01\x1f\x7f"),
]

WORKBOOK_FORMAT = "yyyy-mm-dd hh:mm:ss"


@unittest.skipIf(openpyxl_module() is None, "needs python3-openpyxl")
class Workbook(Quorl):
    def workbook(self, args, name="t.xlsx", stderr=b"", status=0):
        """Runs quorl --xlsx with -o; returns the workbook's sheets, checked
        as a package, and its bytes."""
        self.check([b"--xlsx", b"-o", name.encode()] + args, b"", status, stderr=stderr)
        path = os.path.join(self.dir.name, name)
        with open(path, "rb") as f:
            data = f.read()
        return workbook_sheets(path), data

    def json_of(self, args):
        done = self.run_quorl(b"--json", *args)
        return [json.loads(line) for line in done.stdout.decode("utf-8").split("\n")[:-1]]

    def assert_cells(self, rows, values):
        """Every cell of the rows (header first) is the JSON value, of the
        type it should be: text a string (never a formula), a number a
        number, a time a date cell to the second."""
        header = [value for value, _, _ in rows[0]]
        self.assertEqual(header, list(values[0]) if values else header)
        self.assertEqual(len(rows) - 1, len(values))
        for row, want in zip(rows[1:], values):
            self.assertEqual(len(row), len(want))
            for name, (value, kind, form) in zip(header, row):
                expected = want[name]
                if expected is None:  # a file with no records has no dates
                    self.assertIsNone(value, name)
                elif name in ("time", "first", "last"):
                    self.assertEqual((kind, form), ("d", WORKBOOK_FORMAT), name)
                    when = datetime.datetime.strptime(expected, "%Y-%m-%dT%H:%M:%SZ")
                    self.assertEqual(value, when, name)
                elif isinstance(expected, int):
                    self.assertEqual((value, kind), (expected, "n"), name)
                else:
                    self.assertEqual(("" if value is None else value, kind), (expected, "s"), name)

    def test_every_cell_is_the_json_value(self):
        records = EDGES + HOSTILE + list(random_records(300, 114))
        name = self.file("t.dir", b"".join(records))
        for options in [[], [b"--raw"], [b"--codepage", b"866"], [b"--each"], [b"--each", b"--raw"]]:
            with self.subTest(options=options):
                sheets, _ = self.workbook(options + [name])
                self.assertEqual(list(sheets), ["Records", "Files"] if b"--each" in options else ["Records"])
                self.assert_cells(sheets["Records"], self.json_of(options + [name]))

    def test_the_files_sheet_is_the_per_file_table(self):
        a = self.file("a.dir", b"".join(EDGES[:5] + HOSTILE) + b"cut")
        e = self.file("e.dir", b"")
        ru = self.file("ru.dir", b"".join(record(n, "Иванов".encode("cp866"), b"", n, n,
                                                 "Протокол собрания номер".encode("cp866")) for n in range(20)))
        args = [b"--each", b"--codepage", b"auto", a, b"missing.dir", e, ru]
        stderr = partial_message(a, 3) + cannot_open(b"missing.dir")
        done = self.run_quorl(b"--xlsx", *args)
        self.assertEqual(done.returncode, 254)
        self.assertRegex(done.stderr, b"^" + re.escape(lines(stderr)) +
                         rb"quorl: 'ru.dir': code page 866 \(Cyrillic\), guessed from \d+ letters\r?\n$")
        self.file("t.xlsx", done.stdout)
        sheets = workbook_sheets(os.path.join(self.dir.name, "t.xlsx"))
        table = self.run_quorl(b"--summary", b"--json", *args[1:]).stdout
        self.assert_cells(sheets["Files"], [json.loads(line) for line in table.decode().split("\n")[:-1]])
        self.assert_cells(sheets["Records"], self.json_of(args))
        self.assertEqual([row[2][0] for row in sheets["Records"][1:]][::20], ["ascii", "sure"])

    def test_the_summary_is_the_files_sheet_alone(self):
        """--summary --xlsx: the Files sheet of --each --xlsx, the same
        bytes, alone in its workbook; a file that could not be read has its
        row, and -o keeps what could be read."""
        a = self.file("a.dir", b"".join(EDGES[:5]) + b"cut")
        ru = self.file("ru.dir", b"".join(record(n, "Иванов".encode("cp866"), b"", n, n,
                                                 "Протокол собрания номер".encode("cp866")) for n in range(20)))
        e = self.file("e.dir", b"")
        args = [b"--codepage", b"auto", a, b"missing.dir", e, ru]
        stderr = (partial_message(a, 3) + cannot_open(b"missing.dir") +
                  b"quorl: 's.xlsx' was written without the file that could not be read\n")
        sheets, data = self.workbook([b"--summary"] + args, name="s.xlsx", stderr=stderr, status=254)
        self.assertEqual(list(sheets), ["Files"])
        table = self.run_quorl(b"--summary", b"--json", *args).stdout
        self.assert_cells(sheets["Files"], [json.loads(line) for line in table.decode().split("\n")[:-1]])
        done = self.run_quorl(b"--each", b"--xlsx", b"-o", b"each.xlsx", *args)
        self.assertEqual(done.returncode, 254)
        with zipfile.ZipFile(io.BytesIO(data)) as summary, \
                zipfile.ZipFile(os.path.join(self.dir.name, "each.xlsx")) as each:
            self.assertEqual(summary.namelist(), ["xl/worksheets/sheet1.xml"] + each.namelist()[2:])
            self.assertEqual(summary.read("xl/worksheets/sheet1.xml"), each.read("xl/worksheets/sheet2.xml"))
        # Nothing found: the workbook's Files sheet holds its header alone.
        os.mkdir(os.path.join(self.dir.name, "none"))
        header = [value for value, _, _ in sheets["Files"][0]]
        sheets, _ = self.workbook([b"--summary", b"none"], name="none.xlsx",
                                  stderr=b"quorl: 'none' holds no directory file (no name ending in .dir)\n")
        self.assertEqual([[value for value, _, _ in row] for row in sheets["Files"]], [header])

    def test_the_same_bytes_on_every_machine(self):
        name = self.file("t.dir", b"".join(EDGES + HOSTILE))
        _, data = self.workbook([b"--each", b"--raw", name])
        self.assertEqual(hashlib.sha256(data).hexdigest(), WORKBOOK_SHA256)
        # Standard output, which may be a pipe, gives each part's sizes after
        # it rather than in its header: the same parts, in the same order.
        done = self.run_quorl(b"--xlsx", b"--each", b"--raw", name)
        self.assertEqual((hashlib.sha256(done.stdout).hexdigest(), done.stderr, done.returncode),
                         (WORKBOOK_STREAM_SHA256, b"", 0))
        with zipfile.ZipFile(io.BytesIO(data)) as a, zipfile.ZipFile(io.BytesIO(done.stdout)) as b:
            self.assertEqual([(i.filename, a.read(i)) for i in a.infolist()],
                             [(i.filename, b.read(i)) for i in b.infolist()])
            self.assertEqual({i.flag_bits for i in a.infolist()}, {0x0800})
            self.assertEqual({i.flag_bits for i in b.infolist()}, {0x0808})

    def test_what_could_be_read_when_a_file_was_not(self):
        name = self.file("t.dir", b"".join(EDGES))
        self.file("t.xlsx", b"what FILE held before")
        done = self.run_quorl(b"--xlsx", b"--each", b"-o", b"t.xlsx", name, b"missing.dir")
        self.assertEqual((done.stdout, done.stderr, done.returncode),
                         (b"", lines(cannot_open(b"missing.dir") +
                                     b"quorl: 't.xlsx' was written without the file that could not be read\n"), 254))
        sheets = workbook_sheets(os.path.join(self.dir.name, "t.xlsx"))
        self.assertEqual(len(sheets["Records"]), 1 + len(EDGES))
        self.assertEqual([row[0][0] for row in sheets["Files"]], ["file", "t.dir", "missing.dir"])
        self.assertEqual(sheets["Files"][2][9][0], "cannot open: No such file or directory")

    def test_empty_file_gives_the_header_alone(self):
        name = self.file("t.dir", b"")
        sheets, _ = self.workbook([name])
        self.assertEqual([[value for value, _, _ in row] for row in sheets["Records"]], [FIELDS])

    def test_options_that_do_not_go_with_it(self):
        name = self.file("t.dir", EDGES[0])
        for args, stderr in [([b"--xlsx", b"--bom", name], b"quorl: --bom goes with --csv\n"),
                             ([b"--summary", b"--xlsx", b"--raw", name], b"quorl: --summary does not go with --raw\n"),
                             ([b"--guess", b"--xlsx", name],
                              b"quorl: --xlsx does not go with --guess: it lists nothing and reads no code page\n")]:
            with self.subTest(args=args):
                self.check(args, b"", 255, stderr=stderr)

    @unittest.skipIf(OPTIONS.emulator, "a sheet's worth of records is the same code natively")
    def test_past_a_sheets_rows_the_records_go_on(self):
        count = 1048575 + 2
        name = self.file("t.dir", record(7, b"A", b"B", 86400, 1, b"T") * count)
        path = os.path.join(self.dir.name, "t.xlsx")
        self.check([b"--xlsx", b"-o", b"t.xlsx", name], b"", 0)
        import xml.etree.ElementTree as ElementTree
        main_ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip())
            book = ElementTree.fromstring(z.read("xl/workbook.xml"))
            self.assertEqual([s.get("name") for s in book.iter(main_ns + "sheet")], ["Records", "Records 2"])
            rows = 0
            with z.open("xl/worksheets/sheet1.xml") as sheet:
                tail = b""
                while True:
                    chunk = sheet.read(1 << 22)
                    if not chunk:
                        break
                    rows += (tail + chunk).count(b"<row ") - tail.count(b"<row ")
                    tail = chunk[-8:]
            self.assertEqual(rows, 1048576)  # the header and 1,048,575 records
            second = ElementTree.fromstring(z.read("xl/worksheets/sheet2.xml"))
            values = [[c.findtext(main_ns + "v") or c.findtext(main_ns + "is/" + main_ns + "t") for c in row]
                      for row in second.iter(main_ns + "row")]
            self.assertEqual([v[0] for v in values], ["record", "1048575", "1048576"])

    @unittest.skipIf(OPTIONS.emulator or shutil.which("soffice") is None, "needs LibreOffice, once")
    def test_libreoffice_opens_it(self):
        name = self.file("t.dir", b"".join(EDGES[:4] + HOSTILE))
        self.check([b"--xlsx", b"-o", b"t.xlsx", name], b"", 0)
        subprocess.run(["soffice", "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
                        "--outdir", "out", "t.xlsx"], cwd=self.dir.name, env=dict(os.environ, HOME=self.dir.name),
                       capture_output=True, timeout=300, check=True)
        with open(os.path.join(self.dir.name, "out", "t.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], FIELDS)
        for row, want in zip(rows[1:], self.json_of([name])):
            # LibreOffice holds a line break in a cell as a line feed: a
            # carriage return comes back as one.
            self.assertEqual([row[2], row[3], row[7]],
                             [want[k].replace("\r", "\n") for k in ("from", "to", "title")])
            self.assertEqual(int(row[1]), want["file_no"])
            self.assertEqual(row[4], want["time"].replace("T", " ").rstrip("Z"))


# The README's sqlite3 route, as written there.
SQLITE_TABLE = """CREATE TABLE records (file TEXT, codepage TEXT, guess TEXT, record INTEGER, file_no INTEGER,
  "from" TEXT, "to" TEXT, time TEXT, unix_time INTEGER, size INTEGER, title TEXT,
  PRIMARY KEY (file, record));
"""
SQLITE_JSON = SQLITE_TABLE + """CREATE TEMP TABLE lines (line TEXT);
.mode ascii
.separator "\\037" "\\n"
.import records.jsonl lines
INSERT INTO records SELECT line->>'file', line->>'codepage', line->>'guess', line->>'record',
  line->>'file_no', line->>'from', line->>'to', line->>'time', line->>'unix_time', line->>'size',
  line->>'title' FROM lines;
"""


@unittest.skipIf(shutil.which("sqlite3") is None, "needs sqlite3")
class DatabaseRoutes(Quorl):
    def test_sqlite3_gets_every_field_typed(self):
        a = self.file("a.dir", b"".join(EDGES[:4] + HOSTILE))
        b = self.file("b.dir", record(1, b"NA", b"NULL", 5, 5, b"") + record(2, b"", b"", 6, 6, b"007"))
        want = [(r["file"], r["record"], r["file_no"], r["from"], r["to"], r["time"], r["unix_time"], r["size"],
                 r["title"]) for r in json.loads("[" + ",".join(
                     self.run_quorl(b"--each", b"--json", a, b).stdout.decode().split("\n")[:-1]) + "]")]
        query = ("SELECT json_group_array(json_array(file, record, file_no, \"from\", \"to\", time, unix_time, size,"
                 " title, typeof(file_no) || typeof(size) || typeof(\"from\"))) FROM records;")
        for form, script in [(b"--json", SQLITE_JSON),
                             (b"--csv", SQLITE_TABLE + ".import --csv --skip 1 records.csv records\n")]:
            with self.subTest(form=form):
                out = "records.jsonl" if form == b"--json" else "records.csv"
                self.check([b"--each", form, b"-o", out.encode(), a, b], b"", 0)
                database = os.path.join(self.dir.name, form.decode().strip("-") + ".db")
                done = subprocess.run(["sqlite3", database], input=script + query, cwd=self.dir.name,
                                      capture_output=True, text=True, check=True)
                got = json.loads(done.stdout)
                self.assertEqual([tuple(row[:9]) for row in got], want)
                self.assertEqual({row[9] for row in got}, {"integerintegertext"})


# The workbook of EDGES and HOSTILE with --each --raw, as Linux writes it:
# every machine must write the same bytes.
WORKBOOK_SHA256 = "cef7b7425d946b1af70f9dc11e6c7f3beeca625404101cd55800358edb251191"
WORKBOOK_STREAM_SHA256 = "9d35d5c39dd164756a0616bbd836c3905639a2abc0d82296d6c62135ad257b48"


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
