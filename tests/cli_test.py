#!/usr/bin/env python3
"""The listing and the command line, run on the built quorl as a user would.

    cli_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import errno
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

from harness import (INT32_MAX, INT32_MIN, OPTIONS, Quorl, listing, lines, main, partial_message,
                     record, time_text)


class CommandLine(Quorl):
    def test_no_argument_prints_usage(self):
        self.check([], b"usage: quorl <filename.dir>\n", 255)

    def test_missing_file(self):
        self.check([b"nothing.dir"], b"File <nothing.dir> does not exist.\n", 254)

    def test_missing_directory_in_path(self):
        self.check([b"no/such/dir.dir"], b"File <no/such/dir.dir> does not exist.\n", 254)

    def test_directory_is_a_file_that_cannot_be_opened(self):
        os.mkdir(os.path.join(self.dir.name, "sub"))
        self.check([b"sub"], b"File <sub> does not exist.\n", 254)

    def test_only_the_first_argument_is_used(self):
        name = self.file("a.dir", record(1, b"A", b"B", 0, 1, b"T"))
        self.check([name, b"other.dir", b"--help"], listing(name, [
            b"       1 A        B        01/01 00:00      1 T\n"]), 0)

    def test_name_is_shown_as_given_never_as_a_format(self):
        name = self.file("%s%n %d.dir", b"")
        self.check([name], listing(name, []), 0)
        self.check([b"%s%n.dir"], b"File <%s%n.dir> does not exist.\n", 254)

    def test_name_with_a_path(self):
        os.mkdir(os.path.join(self.dir.name, "sub"))
        self.file(os.path.join("sub", "x.dir"), b"")
        self.check([b"sub/x.dir"], listing(b"sub/x.dir", []), 0)


class Options(Quorl):
    REC = record(0x1A, b"FROM", b"TO", 0, 42, b"TITLE")
    ROW = b"      1a FROM     TO       01/01 00:00     42 TITLE\n"
    JSON = (b'{"record":0,"file_no":26,"from":"FROM","to":"TO","time":"1970-01-01T00:00:00Z",'
            b'"unix_time":0,"size":42,"title":"TITLE"}\n')
    CSV = (b"record,file_no,from,to,time,unix_time,size,title\r\n"
           b'0,26,"FROM","TO",1970-01-01T00:00:00Z,0,42,"TITLE"\r\n')
    USAGE = b"usage: quorl <filename.dir>\n"

    def test_help_names_every_option(self):
        for option in [b"--help", b"-h"]:
            with self.subTest(option=option):
                done = self.run_quorl(option, b"ignored.dir")
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stderr, b"")
                self.assertTrue(done.stdout.startswith(lines(
                    b"usage: quorl [--utf8] [--json | --csv] <filename.dir>\n")), done.stdout)
                for name in [b"--utf8", b"--json", b"--csv", b"-h, --help", b"--version", b"--  "]:
                    self.assertIn(name, done.stdout)

    def test_version_is_the_project_version(self):
        self.check([b"--version"], b"quorl %s\n" % OPTIONS.version.encode(), 0)

    def test_formats_and_where_the_file_name_stands(self):
        name = self.file("a.dir", self.REC)
        odd = self.file("-odd.dir", self.REC)
        self.file("--json", self.REC)
        # (arguments, stdout, written in binary)
        for args, stdout, binary in [
            ([name], listing(name, [self.ROW]), False),
            ([b"--json", name], self.JSON, True),
            ([b"--csv", name], self.CSV, True),
            ([b"--csv", b"--json", name], self.JSON, True),  # the last format given counts
            ([b"--", odd], listing(odd, [self.ROW]), False),
            ([b"--json", b"--", odd], self.JSON, True),
            ([b"--", b"--json"], listing(b"--json", [self.ROW]), False),
            # Arguments after the file name are ignored, options too.
            ([name, b"--json"], listing(name, [self.ROW]), False),
            ([name, b"--bogus", b"-x"], listing(name, [self.ROW]), False),
            ([b"--csv", name, b"--help"], self.CSV, True),
        ]:
            with self.subTest(args=args):
                self.check(args, stdout, 0, binary=binary)

    def test_unknown_options(self):
        for option in [b"-x", b"--jsn", b"--json=yes", b"---", b"-hx", b"--HELP"]:
            with self.subTest(option=option):
                self.check([b"--json", option, b"a.dir"], b"", 255,
                           stderr=b"quorl: unknown option '%s'; see 'quorl --help'\n" % option)

    def test_no_file_name(self):
        # The listing shows the usage on stdout; the exports keep stdout for
        # records alone.
        for args, stdout, stderr in [([], self.USAGE, b""), ([b"--"], self.USAGE, b""),
                                     ([b"--json"], b"", self.USAGE), ([b"--csv", b"--"], b"", self.USAGE)]:
            with self.subTest(args=args):
                self.check(args, stdout, 255, stderr=stderr)

    def test_exports_of_a_file_that_cannot_be_opened(self):
        os.mkdir(os.path.join(self.dir.name, "sub"))
        for option in [b"--json", b"--csv"]:
            for name, reason in [(b"missing.dir", os.strerror(errno.ENOENT)),
                                 (b"no/such/x.dir", os.strerror(errno.ENOENT)),
                                 (b"sub", os.strerror(errno.EISDIR))]:
                with self.subTest(option=option, name=name):
                    done = self.run_quorl(option, name)
                    self.assertEqual(done.stdout, b"")
                    self.assertEqual(done.returncode, 254)
                    prefix = b"quorl: cannot open '%s': " % name
                    if OPTIONS.crlf:
                        # Windows refuses to open a folder with its own reason.
                        self.assertRegex(done.stderr, re.escape(prefix) + rb"[^\r\n]+\r\n$")
                    else:
                        self.assertEqual(done.stderr, prefix + reason.encode() + b"\n")

    def test_standard_input_from_a_pipe(self):
        # DOS end-of-file, CR and LF in the numbers and the text arrive as
        # stored: standard input is read in binary.
        rec = record(0x1A0D0A1A, b"\x1a\r\nF", b"T", 0x0A0D1A, 0x1A0A0D, b"A\x1aB\rC\nD")
        data = rec * 3 + b"\x1a\r\n"
        row = b"1a0d0a1a \x1a\r\nF     T        08/01 14:58 1706509 A\x1aB\rC\nD\n"
        json_line = (b'{"record":%d,"file_no":437062170,"from":"\\u001a\\r\\nF","to":"T",'
                     b'"time":"1970-01-08T14:58:34Z","unix_time":658714,"size":1706509,'
                     b'"title":"A\\u001aB\\rC\\nD"}\n')
        tail = partial_message(b"-", 3)
        self.check([b"-"], listing(b"-", [row] * 3), 0, stderr=tail, stdin=self.piped(data))
        self.check([b"--json", b"-"], b"".join(json_line % n for n in range(3)), 0, stderr=tail,
                   binary=True, stdin=self.piped(data))
        self.check([b"--", b"-"], listing(b"-", [row] * 3), 0, stderr=tail, stdin=self.piped(data))


def utf8_row(n, from_, to, t, size, title, codec="cp437"):
    """A listing row with From, To and Title as their code page 437
    characters in UTF-8, control bytes as stored."""
    def text(field, width):
        return field.split(b"\0")[0][:width].decode(codec)
    row = "%8x %-8s %-8s %s %6d %s\n" % (n, text(from_, 8), text(to, 8), time_text(t).decode(), size,
                                         text(title, 33))
    return row.encode("utf-8")


class Utf8Listing(Quorl):
    """--utf8: the listing's text as UTF-8 into files and pipes too."""
    EXAMPLE = "Café äöü ╔═╗ ß ¢".encode("cp437")
    FIELDS = [
        (1, "José".encode("cp437"), b"\xb3\xe1\x9b\xff", 0, 1, EXAMPLE),
        (2, bytes(range(0x80, 0x88)), bytes(range(0xF8, 0x100)), 86400, -2, bytes(range(0xA0, 0xC8))),
        (3, b"A\tB\x1b[2J", b"\x7f\x01", 60, 3, b"line\rover\nwritten\x07\xc2\x9b2J"),
        (4, b"F" * 20, b"T" * 40, INT32_MAX, INT32_MIN, b"\xdb" * 40),
        (5, b"", b"AB\0CD", -1, 0, b"\0hidden"),
    ]

    def test_text_as_utf8_into_a_pipe_and_a_file(self):
        name = self.file("u.dir", b"".join(record(*f) for f in self.FIELDS))
        expected = listing(name, [utf8_row(*f) for f in self.FIELDS])
        self.check([b"--utf8", name], expected, 0)
        self.check([b"--utf8", b"-"], listing(b"-", [utf8_row(*f) for f in self.FIELDS]), 0,
                   stdin=self.piped(b"".join(record(*f) for f in self.FIELDS)))
        with open(os.path.join(self.dir.name, "out.txt"), "wb") as out:
            done = self.run_quorl(b"--utf8", name, stdout=out)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(os.path.join(self.dir.name, "out.txt"), "rb") as f:
            self.assertEqual(f.read(), lines(expected))
        # Every row keeps its columns: a stored byte is one character.
        for fields in self.FIELDS:
            self.assertEqual(len(utf8_row(*fields).decode("utf-8")),
                             len(utf8_row(*fields, codec="latin-1").decode("utf-8")))

    def test_exports_and_the_plain_listing_are_unchanged(self):
        name = self.file("u.dir", b"".join(record(*f) for f in self.FIELDS))
        for option in [b"--json", b"--csv"]:
            with self.subTest(option=option):
                self.assertEqual(self.run_quorl(b"--utf8", option, name).stdout,
                                 self.run_quorl(option, name).stdout)
        # Without --utf8 the stored bytes go out, in a UTF-8 locale too.
        rows = [b"%8x %-8s %-8s %s %6d %s\n" % (n, f.split(b"\0")[0][:8], to.split(b"\0")[0][:8],
                                                 time_text(t), size, title.split(b"\0")[0][:33])
                for n, f, to, t, size, title in self.FIELDS]
        self.check([name], listing(name, rows), 0, env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))


class NamesInAnyScript(Quorl):
    """Names in any script open, on Windows too, and are written in UTF-8 to
    files and pipes. Run in a UTF-8 locale, which is how wine turns Unix
    names and arguments into Windows' UTF-16."""
    NAMES = ["Дмитрий €.dir", "Ελληνικά.dir", "名前.dir", "日本語 ファイル.dir", "café.dir",
             "with space.dir", "emoji \U0001F600.dir"]
    REC = record(1, b"A", b"B", 0, 1, b"T")
    ROW = b"       1 A        B        01/01 00:00      1 T\n"
    ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def test_each_name_lists_and_shows_in_utf8(self):
        for text in self.NAMES:
            name = self.file(text, self.REC)  # UTF-8 bytes
            with self.subTest(name=text):
                self.check([name], listing(name, [self.ROW]), 0, env=self.ENV)
                done = self.run_quorl(b"--json", name, env=self.ENV)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(done.stdout.count(b"\n"), 1)

    def test_a_missing_name_is_told_in_utf8(self):
        for text in self.NAMES:
            name = ("missing " + text).encode()
            with self.subTest(name=text):
                self.check([name], b"File <%s> does not exist.\n" % name, 254, env=self.ENV)
                self.check([b"--csv", name], b"", 254, env=self.ENV,
                           stderr=b"quorl: cannot open '%s': No such file or directory\n" % name)


class PartialRecord(Quorl):
    """A file cut short is listed as far as its whole records go, and told."""
    REC = record(7, b"FROM", b"TO", 0, 42, b"TITLE")
    ROW = b"       7 FROM     TO       01/01 00:00     42 TITLE\n"

    def test_the_tail_is_told_once_and_the_status_stays_0(self):
        for whole in [0, 2]:
            for tail in [0, 1, 57, 113]:
                with self.subTest(whole=whole, tail=tail):
                    name = self.file("cut.dir", self.REC * whole + self.REC[:tail])
                    self.check([name], listing(name, [self.ROW] * whole), 0,
                               stderr=partial_message(name, tail))
                    done = self.run_quorl(b"--json", name)
                    self.assertEqual(done.stdout.count(b"\n"), whole)
                    self.assertEqual(done.stderr, lines(partial_message(name, tail)))
                    self.assertEqual(done.returncode, 0)
                    done = self.run_quorl(b"--csv", name)
                    self.assertEqual(done.stdout.count(b"\r\n"), whole + 1)
                    self.assertEqual(done.stderr, lines(partial_message(name, tail)))
                    self.assertEqual(done.returncode, 0)


class WholeRecords(Quorl):
    ROW = b"       7 FROM     TO       01/01 00:00     42 TITLE\n"
    REC = record(7, b"FROM", b"TO", 0, 42, b"TITLE")

    def test_lengths(self):
        # Reads come in blocks of 1024 records: the lengths around a block's
        # end matter as much as those around a record's.
        for length, rows in [(0, 0), (1, 0), (113, 0), (114, 1), (115, 1), (227, 1),
                             (228, 2), (114 * 3 + 57, 3), (114 * 5, 5),
                             (114 * 1023 + 113, 1023), (114 * 1024, 1024), (114 * 1024 + 1, 1024),
                             (114 * 1025, 1025), (114 * 2048, 2048), (114 * 2048 + 113, 2048)]:
            with self.subTest(length=length):
                data = (self.REC * 2049)[:length]
                name = self.file("t.dir", data)
                self.check([name], listing(name, [self.ROW] * rows), 0,
                           stderr=partial_message(name, length % 114))

    def test_many_blocks_of_records_all_listed_in_order(self):
        # Enough records to need many reads and many output flushes.
        count = 5000
        records = [record(n, b"F%d" % n, b"T", n * 3600, n - 2500, b"title %d" % n)
                   for n in range(count)]
        rows = []
        for n in range(count):
            rows.append(b"%8x %-8.8s %-8.8s %s %6d title %d\n" % (
                n, b"F%d" % n, b"T", time_text(n * 3600), n - 2500, n))
        self.check_rows(records, rows)

    @unittest.skipUnless(hasattr(os, "mkfifo") and not OPTIONS.crlf, "needs a FIFO")
    def test_records_arriving_in_small_pieces_are_joined(self):
        path = os.path.join(self.dir.name, "fifo.dir")
        os.mkfifo(path)
        data = self.REC * 1500 + b"partial"

        def feed():
            with open(path, "wb", buffering=0) as fifo:
                for start in range(0, len(data), 1000):
                    fifo.write(data[start:start + 1000])
                    if start % 50000 == 0:
                        time.sleep(0.01)

        writer = threading.Thread(target=feed)
        writer.start()
        self.check([b"fifo.dir"], listing(b"fifo.dir", [self.ROW] * 1500), 0,
                   stderr=partial_message(b"fifo.dir", len(b"partial")))
        writer.join()


class Columns(Quorl):
    # (record fields, the row they must give)
    CASES = [
        (dict(file_no=0x1A), b"      1a                   01/01 00:00      0 \n"),
        (dict(file_no=0), b"       0                   01/01 00:00      0 \n"),
        (dict(file_no=0x80000001), b"80000001                   01/01 00:00      0 \n"),
        (dict(file_no=0xFFFFFFFF), b"ffffffff                   01/01 00:00      0 \n"),
        (dict(size=-5), b"       0                   01/01 00:00     -5 \n"),
        (dict(size=999999, title=b"T"), b"       0                   01/01 00:00 999999 T\n"),
        (dict(size=1234567, title=b"T"), b"       0                   01/01 00:00 1234567 T\n"),
        (dict(size=-99999), b"       0                   01/01 00:00 -99999 \n"),
        (dict(size=INT32_MIN, title=b"T"), b"       0                   01/01 00:00 -2147483648 T\n"),
        (dict(size=INT32_MAX), b"       0                   01/01 00:00 2147483647 \n"),
        (dict(from_=b"AB", to=b"CD"), b"       0 AB       CD       01/01 00:00      0 \n"),
        (dict(from_=b"ABCDEFGH", to=b"12345678"), b"       0 ABCDEFGH 12345678 01/01 00:00      0 \n"),
        (dict(from_=b"ABCDEFGHIJKLMNOPQRST", to=b"X" * 40),
         b"       0 ABCDEFGH XXXXXXXX 01/01 00:00      0 \n"),
        (dict(from_=b"AB\0CDEFG", to=b"\0HIDDEN"), b"       0 AB                01/01 00:00      0 \n"),
        (dict(title=b"A" * 40), b"       0                   01/01 00:00      0 " + b"A" * 33 + b"\n"),
        (dict(title=b"B" * 33 + b"\0"), b"       0                   01/01 00:00      0 " + b"B" * 33 + b"\n"),
        (dict(title=b"C" * 32 + b"\0DDD"), b"       0                   01/01 00:00      0 " + b"C" * 32 + b"\n"),
        (dict(title=b"\0visible only after NUL"), b"       0                   01/01 00:00      0 \n"),
        (dict(spare=b"\xff\xff", title=b"S"), b"       0                   01/01 00:00      0 S\n"),
    ]

    def test_each_column_rule(self):
        for fields, row in self.CASES:
            with self.subTest(fields=fields):
                self.check_rows([record(**fields)], [row])

    def test_all_rules_in_one_file(self):
        self.check_rows([record(**fields) for fields, _ in self.CASES],
                        [row for _, row in self.CASES])

    def test_bytes_go_out_as_stored(self):
        # Control bytes, a DOS end-of-file byte, CR and LF, and bytes from 0x80
        # up, in every string and inside the numbers: a text-mode read would
        # end the file or change them.
        odd = b"\x1a\r\n\x07\x1b\x7f\x80\xe9\xff"
        rec = record(0x1A0D0A1A, odd[:8], b"\x1a\x0d\x0a", 0x0A0D1A, 0x1A0A0D, odd + b"!")
        self.check_rows([rec, rec], [
            b"1a0d0a1a \x1a\r\n\x07\x1b\x7f\x80\xe9 \x1a\r\n      08/01 14:58 1706509 " + odd + b"!\n"] * 2)


class TimeStamps(Quorl):
    CASES = [
        (0, b"01/01 00:00"), (59, b"01/01 00:00"), (86399, b"01/01 23:59"), (86400, b"02/01 00:00"),
        (68169600, b"29/02 00:00"), (68256000, b"01/03 00:00"), (951782400, b"29/02 00:00"),
        (951825600, b"29/02 12:00"), (INT32_MAX, b"19/01 03:14"),
        (-1, b"31/12 23:59"), (-86401, b"30/12 23:59"), (INT32_MIN, b"13/12 20:45"),
    ]

    def rows(self):
        return ([record(n, time=t) for n, (t, _) in enumerate(self.CASES)],
                [b"%8x %-8s %-8s %s      0 \n" % (n, b"", b"", text)
                 for n, (_, text) in enumerate(self.CASES)])

    def test_day_boundaries_leap_days_and_negative_times(self):
        self.check_rows(*self.rows())

    def test_time_zone_and_locale_change_nothing(self):
        records, rows = self.rows()
        name = self.file("t.dir", b"".join(records))
        for tz in ["Asia/Kolkata", "XYZ-14", "America/New_York", "EST5EDT,M3.2.0,M11.1.0"]:
            with self.subTest(tz=tz):
                env = dict(os.environ, TZ=tz, LC_ALL="de_DE.UTF-8", LANG="fr_FR.UTF-8")
                self.check([name], listing(name, rows), 0, env=env)


@unittest.skipUnless(sys.platform.startswith("linux"), "needs Linux devices")
class Failures(Quorl):
    def test_write_to_a_full_device(self):
        name = self.file("t.dir", record(1) * 2000)
        for args, in [([name],), ([],), ([b"missing.dir"],)]:
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = self.run_quorl(*args, stdout=full)
                if OPTIONS.emulator and OPTIONS.crlf:
                    # The C library under wine words the reason its own way.
                    self.assertRegex(done.stderr, rb"^quorl: cannot write output: [^\r\n]+\r\n$")
                else:
                    self.assertEqual(done.stderr, b"quorl: cannot write output: No space left on device\n")
                self.assertEqual(done.returncode, 255)

    @unittest.skipIf(OPTIONS.crlf, "descriptors differ under the emulator")
    def test_closed_standard_output(self):
        name = self.file("t.dir", record(1))
        command = OPTIONS.emulator + [OPTIONS.exe, os.fsdecode(name)]
        done = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh"] + command, cwd=self.dir.name,
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(done.stderr, b"quorl: cannot write output: Bad file descriptor\n")
        self.assertEqual(done.returncode, 255)

    @unittest.skipIf(OPTIONS.crlf, "/proc is not a Windows file")
    def test_read_error_is_reported_after_the_rows_listed(self):
        # /proc/self/mem opens, but its first bytes (page 0) cannot be read.
        self.check([b"/proc/self/mem"], listing(b"/proc/self/mem", []), 255,
                   stderr=b"quorl: cannot read '/proc/self/mem': Input/output error\n")

    @unittest.skipIf(OPTIONS.crlf, "no SIGPIPE on Windows")
    def test_reader_closing_early_ends_quietly(self):
        name = self.file("big.dir", record(1, b"F", b"T", 0, 1, b"T" * 33) * 100000)
        for ignore_sigpipe in [False, True]:
            with self.subTest(ignore_sigpipe=ignore_sigpipe):
                def start():
                    if ignore_sigpipe:
                        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
                command = OPTIONS.emulator + [OPTIONS.exe, os.fsdecode(name)]
                with subprocess.Popen(command, cwd=self.dir.name, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                      preexec_fn=start) as quorl:
                    quorl.stdout.read(1000)
                    quorl.stdout.close()
                    stderr = quorl.stderr.read()
                    status = quorl.wait(timeout=120)
                self.assertEqual(stderr, b"")
                self.assertEqual(status, 255 if ignore_sigpipe else -signal.SIGPIPE)


class Sample(Quorl):
    ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")

    def test_shipped_sample_is_made_from_its_table_and_lists_as_shown(self):
        from dirfile import records_from_table
        with open(os.path.join(self.ROOT, "sample.tsv"), encoding="utf-8") as table:
            made = b"".join(records_from_table(table))
        with open(os.path.join(self.ROOT, "sample.dir"), "rb") as f:
            self.assertEqual(f.read(), made)
        with open(os.path.join(self.ROOT, "sample.txt"), "rb") as f:
            expected = f.read()
        name = self.file("sample.dir", made)
        self.assertEqual(self.run_quorl(name).stdout, lines(
            expected.replace(b"'examples/sample.dir'", b"'sample.dir'")))


if __name__ == "__main__":
    main()
