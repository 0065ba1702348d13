#!/usr/bin/env python3
"""tools/dirfile.py, the table-to-directory-file maker: text in the code page
asked for, and a table it cannot write refused whole, with the line and the
field named."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "dirfile.py")


class DirFile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def make(self, table, *options):
        """Runs the tool on the table's text; returns (status, stderr, the
        file's bytes or None)."""
        source = os.path.join(self.dir.name, "t.tsv")
        out = os.path.join(self.dir.name, "t.dir")
        with open(source, "w", encoding="utf-8") as f:
            f.write(table)
        if os.path.exists(out):
            os.remove(out)
        done = subprocess.run([sys.executable, TOOL, *options, source, out], capture_output=True, timeout=60)
        data = None
        if os.path.exists(out):
            with open(out, "rb") as f:
                data = f.read()
        return done.returncode, done.stderr.decode(), data

    def test_text_in_the_page_asked_for(self):
        # (options, From, the bytes it must give)
        for options, text, stored in [
            ([], "José", b"Jos\x82"),
            (["--codepage", "437"], "╔═╗", b"\xc9\xcd\xbb"),
            (["--codepage", "866"], "Иван", b"\x88\xa2\xa0\xad"),
            (["--codepage", "cp852"], "Łódź", b"\x9d\xa2d\xab"),
            (["--codepage", "mik"], "Иван", b"\x88\xa2\xa0\xad"),
            (["--codepage", "1125"], "Ґ", b"\xf2"),
            ([], r"a\x1b[2J\\\t\0z", b"a\x1b[2J\\\t\0z"),
            ([], "F" * 20, b"F" * 20),
        ]:
            with self.subTest(options=options, text=text):
                status, err, data = self.make("1a\t%s\tTO\t1970-01-01 00:01:00\t-5\tTitle\n" % text, *options)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(len(data), 114)
                self.assertEqual(data[48:68], stored + b"\0" * (20 - len(stored)))
                self.assertEqual(data[:8], b"\x1a\0\0\0\xfb\xff\xff\xff")
                self.assertEqual(data[108:112], b"\x3c\0\0\0")

    def test_what_cannot_be_written_is_refused_and_no_file_is_made(self):
        good = "1\tA\tB\t0\t1\tT\n"
        for options, line, message in [
            ([], "1\tA\tИван\t0\t1\tT\n", "line 3: To: 'И' cannot be written in code page 437"),
            (["--codepage", "866"], "1\tJosé\tB\t0\t1\tT\n", "line 3: From: 'é' cannot be written in code page 866"),
            (["--codepage", "850"], "1\tA\tB\t0\t1\t€\n", "line 3: Title: '€' cannot be written in code page 850"),
            ([], "1\t%s\tB\t0\t1\tT\n" % ("F" * 21), "line 3: From: 21 bytes, more than the 20 the field holds"),
            ([], "1\tA\t%s\t0\t1\tT\n" % ("T" * 41), "line 3: To: 41 bytes, more than the 40 the field holds"),
            ([], "1\tA\tB\t0\t1\t%s\n" % ("é" * 41), "line 3: Title: 41 bytes, more than the 40 the field holds"),
            ([], "1\tA\tB\t0\t1\t%s\n" % (r"\x00" * 41), "line 3: Title: 41 bytes, more than the 40 the field holds"),
            ([], "1\tA\tB\n", "line 3: 3 tab-separated fields where there must be 6"),
            ([], "zz\tA\tB\t0\t1\tT\n", "line 3: File: 'zz' is not a hexadecimal number"),
            ([], "100000000\tA\tB\t0\t1\tT\n", "line 3: File: 100000000 is outside 0 to FFFFFFFF"),
            ([], "-2\tA\tB\t0\t1\tT\n", "line 3: File: -2 is outside 0 to FFFFFFFF"),
            ([], "1\tA\tB\t2147483648\t1\tT\n", "line 3: Time: 2147483648 is outside -2147483648 to 2147483647"),
            ([], "1\tA\tB\t2040-01-01 00:00:00\t1\tT\n",
             "line 3: Time: 2040-01-01 00:00:00 is outside -2147483648 to 2147483647"),
            ([], "1\tA\tB\tsoon\t1\tT\n", "line 3: Time: 'soon' is not seconds or YYYY-MM-DD HH:MM:SS"),
            ([], "1\tA\tB\t0\t-2147483649\tT\n", "line 3: Size: -2147483649 is outside -2147483648 to 2147483647"),
            ([], "1\tA\tB\t0\tbig\tT\n", "line 3: Size: 'big' is not a decimal number"),
        ]:
            with self.subTest(line=line):
                status, err, data = self.make(good + "# a comment\n" + line + good, *options)
                self.assertEqual((status, data), (1, None))
                self.assertEqual(err, "dirfile.py: %s: %s\n" % (os.path.join(self.dir.name, "t.tsv"), message))

    def test_the_largest_numbers_are_written(self):
        status, err, data = self.make("FFFFFFFF\tA\tB\t-2147483648\t2147483647\tT\n")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(data[:8], bytes.fromhex("ffffffff ffffff7f"))
        self.assertEqual(data[108:112], bytes.fromhex("00000080"))

    def test_a_table_saved_with_a_byte_order_mark(self):
        source = os.path.join(self.dir.name, "bom.tsv")
        with open(source, "wb") as f:
            f.write(b"\xef\xbb\xbf" + "1a\tJosé\tB\t0\t1\tT\r\n2b\tA\tB\t0\t2\tU\r\n".encode())
        out = os.path.join(self.dir.name, "bom.dir")
        done = subprocess.run([sys.executable, TOOL, source, out], capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(out, "rb") as f:
            data = f.read()
        self.assertEqual((len(data), data[:4], data[48:53]), (228, bytes.fromhex("1a000000"), "José".encode("cp437") + b"\0"))

    def test_files_it_cannot_read_or_write(self):
        table = os.path.join(self.dir.name, "t.tsv")
        latin = os.path.join(self.dir.name, "latin.tsv")
        with open(table, "w", encoding="utf-8") as f:
            f.write("1\tA\tB\t0\t1\tT\n")
        with open(latin, "wb") as f:
            f.write("1\tJosé\tB\t0\t1\tT\n".encode("latin-1"))
        for source, out, message in [
            (os.path.join(self.dir.name, "none.tsv"), "x.dir", "none.tsv: No such file or directory"),
            (self.dir.name, "x.dir", "%s: Is a directory" % os.path.basename(self.dir.name)),
            (latin, "x.dir", "latin.tsv: not UTF-8 (byte 0xE9 at offset 5)"),
            (table, os.path.join("no", "such", "x.dir"), os.path.join("no", "such", "x.dir") +
             ": No such file or directory"),
        ]:
            with self.subTest(source=source, out=out):
                done = subprocess.run([sys.executable, TOOL, source, os.path.join(self.dir.name, out)],
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 1)
                self.assertTrue(done.stderr.decode().startswith("dirfile.py: "), done.stderr)
                self.assertTrue(done.stderr.decode().endswith(message + "\n"), done.stderr)
                self.assertEqual(done.stderr.count(b"\n"), 1)
                self.assertFalse(os.path.exists(os.path.join(self.dir.name, "x.dir")))

    def test_unknown_page(self):
        status, err, data = self.make("1\tA\tB\t0\t1\tT\n", "--codepage", "1252")
        self.assertEqual((status, data), (1, None))
        self.assertIn("unknown code page '1252'", err)
        self.assertNotIn("Traceback", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
