#!/usr/bin/env python3
"""The exports as the tools people open them with read them: the workbook
in openpyxl, pandas, LibreOffice, Gnumeric, SheetJS and ExcelJS, every cell
the value --json gives; and the README's routes into DuckDB, pandas and
sqlite3, each column of the type it should be. One archive of awkward
values and names serves every reader.

A reader that is not installed is skipped, but where CI is set (as .ci/run
sets it) it fails: there every reader is there.

    readers_test.py --exe PATH --version V [unittest args]
"""
import csv
import datetime
import glob
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

from harness import OPTIONS, cell_text, main, openpyxl_module, record, workbook_sheets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from random_dir import random_records  # noqa: E402
from dirfile import records_from_table  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
NODE_READERS = os.path.join(HERE, "readers")
RECORD_FIELDS = ["file", "codepage", "guess", "record", "file_no", "from", "to", "time", "unix_time", "size", "title"]
FILE_FIELDS = ["file", "bytes", "records", "tail_bytes", "first", "last", "codepage", "guess", "letters", "error"]
TIMES = ("time", "first", "last")

# Text a reader could take for something else: formulas, the workbook's
# own escapes beside controls, XML's special characters, white space at
# the ends, every control byte.
AWKWARD = [
    record(1, b"=1+1", b"+1", -2**31, -2**31, b'=HYPERLINK("x","click")'),
    record(2, b"@SUM(A1)", b"-=Ghost=-", 2**31 - 1, 2**31 - 1, b"007"),
    record(3, b"_x0041\x01", b"a_xc\x0f", 0, 0, b"_x0041_ _X00e9_ _x12_ x_x005F_y _x"),
    record(4, b" lead", b"trail ", 86399, 5, b"\ttab\nline\rcr\x01\x1f\x7f"),
    record(5, b"<b>&amp;", b"]]>", 946684800, 42, b"3/4 and 1e5 NA NULL"),
    record(6, bytes(range(1, 21)), bytes(range(21, 32)) + b"\x7f\xff", 951825600, -1, bytes(range(0x80, 0xa8))),
]


def needs(present, what):
    if not present:
        if os.environ.get("CI"):
            raise AssertionError("CI needs " + what)
        raise unittest.SkipTest("needs " + what)


def node_module(name):
    return shutil.which("node") is not None and os.path.isdir(os.path.join(NODE_READERS, "node_modules", name))


def iso_of(value):
    """A date and time as --json writes it."""
    return value.strftime("%Y-%m-%dT%H:%M:%SZ")


class Readers(unittest.TestCase):
    """Builds the archive and its exports once, in a folder of its own."""

    @classmethod
    def setUpClass(cls):
        if OPTIONS.emulator:
            raise unittest.SkipTest("the same bytes on every machine: read natively")
        cls.dir = tempfile.TemporaryDirectory()
        arch = os.path.join(cls.dir.name, "arch")
        os.makedirs(os.path.join(arch, "sub"))
        bulgarian = b"".join(records_from_table(["%x\tИван Петров\tВсички\t0\t%d\tПротокол от събранието номер %d"
                                                 % (n, 700000000 + n, n) for n in range(40)], "MIK"))
        files = {
            "awkward.dir": b"".join(AWKWARD) + b"cut",
            "a b.dir": b"".join(random_records(200, 7)),
            "_x0041_.dir": AWKWARD[0],
            "ü.dir": AWKWARD[1],
            "empty.dir": b"",
            # Every time in the 1990s, and 30,000 rows before a file read
            # as MIK: what a reader that guesses types from the first rows
            # must not be misled by.
            os.path.join("sub", "big.dir"): b"".join(record(n, b"SYSOP", b"ALL", 700000000 + n, n, b"Files %d" % n)
                                                     for n in range(30000)),
            os.path.join("sub", "zz-bg.dir"): bulgarian,
        }
        for name, data in files.items():
            with open(os.path.join(arch, name), "wb") as f:
                f.write(data)
        with open(os.path.join(arch.encode(), b"\xe9 odd.dir"), "wb") as f:
            f.write(AWKWARD[2])
        cls.args = [b"--each", b"--codepage", b"auto", b"arch", b"missing.dir"]
        for option, name in [(b"--json", "records.jsonl"), (b"--csv", "records.csv"), (b"--xlsx", "book.xlsx")]:
            cls.quorl(option, b"-o", name.encode(), *cls.args)
        cls.quorl(b"--summary", b"--json", b"-o", b"files.jsonl", *cls.args[1:])
        cls.quorl(b"--summary", b"--xlsx", b"-o", b"summary.xlsx", *cls.args[1:])
        with open(os.path.join(cls.dir.name, "records.jsonl"), encoding="utf-8") as f:
            cls.records = [json.loads(line) for line in f]
        with open(os.path.join(cls.dir.name, "files.jsonl"), encoding="utf-8") as f:
            cls.files = [json.loads(line) for line in f]

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def quorl(cls, *args):
        done = subprocess.run([OPTIONS.exe] + [os.fsdecode(a) for a in args], cwd=cls.dir.name,
                              capture_output=True, timeout=300)
        # One file cannot be opened: told, and the rest written.
        assert done.returncode == 254, done
        assert b"quorl: cannot open 'missing.dir'" in done.stderr, done.stderr
        return done

    def node(self, script, *args):
        done = subprocess.run(["node", os.path.join(NODE_READERS, script)] + list(args), cwd=self.dir.name,
                              capture_output=True, timeout=600, env=dict(os.environ, TZ="UTC"))
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        return json.loads(done.stdout)


class Workbook(Readers):
    """Each reader's cells, as (kind, value): "s" text, "n" a number, "d" a
    date and time as ISO text to the second, "" an empty cell."""
    BOOK = "book.xlsx"  # quorl --each --xlsx
    SHEETS = ["Records", "Files"]

    @property
    def book(self):
        return os.path.join(self.dir.name, self.BOOK)

    def assert_sheets(self, sheets, text=lambda v: v, expected_text=lambda v: v):
        """The Records and Files sheets hold every --json value; `text`
        makes a reader's text what it stands for, `expected_text` the JSON
        text what the reader is known to make of it."""
        self.assertEqual(list(sheets), self.SHEETS)
        for sheet, fields, want in [("Records", RECORD_FIELDS, self.records), ("Files", FILE_FIELDS, self.files)]:
            if sheet not in self.SHEETS:
                continue
            rows = sheets[sheet]
            self.assertEqual([v for _, v in rows[0]], fields, sheet)
            self.assertEqual(len(rows) - 1, len(want), sheet)
            wrong = []
            for number, (row, values) in enumerate(zip(rows[1:], want), 2):
                row = row + [("", None)] * (len(fields) - len(row))
                for field, (kind, value) in zip(fields, row):
                    expected = values[field]
                    if kind == "s":
                        value = text(value)
                    if expected is None or expected == "":
                        ok = kind == "" or (kind == "s" and value == "" and expected == "")
                    elif field in TIMES:
                        ok = (kind, value) == ("d", expected)
                    elif isinstance(expected, int):
                        ok = kind == "n" and value == expected
                    else:
                        ok = (kind, value) == ("s", expected_text(expected))
                    if not ok:
                        wrong.append((sheet, number, field, kind, value, expected))
            self.assertEqual(wrong[:10], [], "%d cells wrong" % len(wrong))

    def csv_sheets(self, files, date_text, text=lambda v: v):
        """Sheets converted to CSV: every cell is text; numbers and dates
        are told by the field they stand in."""
        sheets = {}
        for name, path in zip(self.SHEETS, files):
            with open(path, encoding="utf-8", newline="") as f:
                rows = list(csv.reader(f))
            typed = []
            for i, row in enumerate(rows):
                fields = row if i == 0 else (RECORD_FIELDS if name == "Records" else FILE_FIELDS)
                cells = []
                for field, value in zip(fields, row):
                    if i == 0 or value == "":
                        cells.append(("s" if value else "", value or None))
                    elif field in TIMES:
                        cells.append(("d", date_text(value)))
                    elif field in ("record", "file_no", "unix_time", "size", "bytes", "records", "tail_bytes",
                                   "letters"):
                        cells.append(("n", int(value)))
                    else:
                        cells.append(("s", text(value)))
                typed.append(cells)
            sheets[name] = typed
        return sheets

    def test_openpyxl(self):
        needs(openpyxl_module() is not None, "python3-openpyxl")
        sheets = workbook_sheets(self.book)
        kinds = {"s": "s", "n": "n", "d": "d"}
        self.assert_sheets({name: [[("", None) if v is None else
                                    (kinds[k], iso_of(v) if k == "d" else v) for v, k, _ in row] for row in rows]
                            for name, rows in sheets.items()})

    def test_pandas(self):
        openpyxl_module()  # Debian's packages on the path
        try:
            import pandas
        except ImportError:
            pandas = None
        needs(pandas is not None, "python3-pandas")
        frames = pandas.read_excel(self.book, sheet_name=None, header=None, dtype=object, na_filter=False)

        def cell(v):
            if isinstance(v, datetime.datetime):
                return ("d", iso_of(v))
            if isinstance(v, int):
                return ("n", v)
            return ("s", v) if v != "" else ("", None)
        self.assert_sheets({name: [[cell(v) for v in row] for row in frame.itertuples(index=False)]
                            for name, frame in frames.items()}, text=cell_text)

    def test_libreoffice(self):
        needs(shutil.which("soffice") is not None, "LibreOffice (libreoffice-calc-nogui)")
        out = os.path.join(self.dir.name, "lo")
        # UTF-8, every sheet to a file of its own.
        subprocess.run(["soffice", "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                        "--outdir", out, self.book], cwd=self.dir.name, env=dict(os.environ, HOME=self.dir.name),
                       capture_output=True, timeout=600, check=True)
        stem = os.path.splitext(self.BOOK)[0]
        sheets = self.csv_sheets([os.path.join(out, "%s-%s.csv" % (stem, name)) for name in self.SHEETS],
                                 lambda v: v.replace(" ", "T") + "Z")
        # LibreOffice holds a line break in a cell as a line feed: a
        # carriage return may arrive as one.
        self.assert_sheets(sheets, text=lambda v: v.replace("\r", "\n"),
                           expected_text=lambda v: v.replace("\r", "\n"))

    def test_gnumeric(self):
        needs(shutil.which("ssconvert") is not None, "Gnumeric's ssconvert")
        out = os.path.join(self.dir.name, "gnumeric.csv")
        done = subprocess.run(["ssconvert", "-S", self.book, out], cwd=self.dir.name, capture_output=True,
                              timeout=600, env=dict(os.environ, HOME=self.dir.name))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(b"Invalid", done.stderr)

        # Gnumeric writes a date in its own form, and midnight without a time.
        def date_text(v):
            for form in ("%Y/%m/%d %H:%M:%S", "%Y/%m/%d"):
                try:
                    return iso_of(datetime.datetime.strptime(v, form))
                except ValueError:
                    pass
            return v
        self.assert_sheets(self.csv_sheets([out + ".%d" % i for i in range(len(self.SHEETS))], date_text),
                           text=cell_text)

    def test_sheetjs(self):
        needs(node_module("xlsx"), "SheetJS (npm ci --prefix tests/readers)")
        sheets = self.node("dump_workbook.js", "sheetjs", self.book)
        self.assert_sheets({name: [[(c["t"], c["v"]) for c in row] for row in rows] for name, rows in sheets.items()})

    def test_exceljs(self):
        needs(node_module("exceljs"), "ExcelJS (npm ci --prefix tests/readers)")
        sheets = self.node("dump_workbook.js", "exceljs", self.book)
        self.assert_sheets({name: [[(c["t"], c["v"]) for c in row] for row in rows] for name, rows in sheets.items()},
                           text=cell_text)


class SummaryWorkbook(Workbook):
    """quorl --summary --xlsx: the Files sheet alone, read as every reader
    reads the records' workbook."""
    BOOK = "summary.xlsx"
    SHEETS = ["Files"]


class Routes(Readers):
    """The README's lines into each tool, as written there: codepage and the
    text fields are text, unix_time an integer, time a date and time."""

    def test_duckdb(self):
        needs(node_module("@duckdb/node-api"), "DuckDB (npm ci --prefix tests/readers)")
        text = ["file", "codepage", "guess", "from", "to", "title"]
        for sql in ["SELECT * FROM read_json('records.jsonl')",
                    "SELECT * FROM read_csv('records.csv', allow_quoted_nulls=false, types={'codepage': 'VARCHAR', "
                    "'from': 'VARCHAR', 'to': 'VARCHAR', 'title': 'VARCHAR'})"]:
            with self.subTest(sql=sql):
                got = self.node("duckdb_query.mjs", sql)
                types = got["types"]
                self.assertEqual({k: types[k] for k in text}, {k: "VARCHAR" for k in text})
                self.assertIn(types["unix_time"], ("BIGINT", "HUGEINT"))
                self.assertIn(types["time"], ("TIMESTAMP", "TIMESTAMP WITH TIME ZONE"))
                self.assertEqual(len(got["rows"]), len(self.records))
                self.assertIn("MIK", {row[1] for row in got["rows"]})
        got = self.node("duckdb_query.mjs", "SELECT * FROM read_json('files.jsonl')")
        self.assertIn(got["types"]["first"], ("TIMESTAMP", "TIMESTAMP WITH TIME ZONE"))

    def test_pandas(self):
        openpyxl_module()
        try:
            import pandas
        except ImportError:
            pandas = None
        needs(pandas is not None, "python3-pandas")
        text = {"file": str, "codepage": str, "guess": str, "from": str, "to": str, "title": str}
        os.chdir(self.dir.name)
        frames = {
            "json": pandas.read_json("records.jsonl", lines=True, dtype=text, convert_dates=["time"]),
            "csv": pandas.read_csv("records.csv", keep_default_na=False, dtype=text, parse_dates=["time"]),
            "xlsx": pandas.read_excel("book.xlsx", sheet_name="Records", keep_default_na=False, dtype=text),
        }
        for route, frame in frames.items():
            with self.subTest(route=route):
                self.assertEqual(list(frame.columns), RECORD_FIELDS)
                self.assertTrue(pandas.api.types.is_integer_dtype(frame["unix_time"]), frame["unix_time"].dtype)
                self.assertTrue(pandas.api.types.is_datetime64_any_dtype(frame["time"]), frame["time"].dtype)
                self.assertEqual(list(frame["codepage"].map(type).unique()), [str])
                self.assertIn("MIK", set(frame["codepage"]))
                self.assertEqual([iso_of(t) for t in frame["time"]], [r["time"] for r in self.records])
                # openpyxl, under pandas, leaves the workbook's escapes.
                decode = cell_text if route == "xlsx" else (lambda v: v)
                self.assertEqual([decode(t) for t in frame["title"]], [r["title"] for r in self.records])

    def test_sqlite3(self):
        needs(shutil.which("sqlite3") is not None, "sqlite3")
        from export_test import SQLITE_JSON, SQLITE_TABLE
        for script in [SQLITE_JSON, SQLITE_TABLE + ".import --csv --skip 1 records.csv records\n"]:
            with self.subTest(script=script.splitlines()[-1]):
                db = os.path.join(self.dir.name, "archive.db")
                if os.path.exists(db):
                    os.remove(db)
                subprocess.run(["sqlite3", db], input=script.encode(), cwd=self.dir.name, check=True,
                               capture_output=True, timeout=300)
                with sqlite3.connect(db) as con:
                    types = con.execute("SELECT DISTINCT typeof(codepage), typeof(unix_time), typeof(title) "
                                        "FROM records").fetchall()
                    self.assertEqual(types, [("text", "integer", "text")])
                    self.assertEqual(con.execute("SELECT count(*) FROM records").fetchone()[0], len(self.records))


if __name__ == "__main__":
    main()
