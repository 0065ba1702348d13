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
            ([], "zz\tA\tB\t0\t1\tT\n", "line 3: invalid literal for int() with base 16: 'zz'"),
        ]:
            with self.subTest(line=line):
                status, err, data = self.make(good + "# a comment\n" + line + good, *options)
                self.assertEqual((status, data), (1, None))
                self.assertEqual(err, "dirfile.py: %s: %s\n" % (os.path.join(self.dir.name, "t.tsv"), message))

    def test_unknown_page(self):
        status, err, data = self.make("1\tA\tB\t0\t1\tT\n", "--codepage", "1252")
        self.assertEqual((status, data), (1, None))
        self.assertIn("unknown code page '1252'", err)
        self.assertNotIn("Traceback", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
