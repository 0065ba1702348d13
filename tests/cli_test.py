#!/usr/bin/env python3
"""The listing and the command line, run on the built quorl as a user would.

    cli_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import errno
import json
import os
import random
import re
import select
import signal
import subprocess
import sys
import threading
import time
import unittest

from harness import (INT32_MAX, INT32_MIN, OPTIONS, Quorl, cannot_open, listing, lines, main,
                     partial_message, record, screen_text, time_text)


class CommandLine(Quorl):
    def test_no_argument_prints_usage(self):
        self.check([], b"usage: quorl <filename.dir>\n", 255)

    def test_a_file_that_cannot_be_opened_is_told_with_the_reason(self):
        # Standard output keeps its words; standard error says why, for every
        # output.
        os.mkdir(os.path.join(self.dir.name, "sub"))
        cases = [(b"nothing.dir", "No such file or directory"),
                 (b"no/such/dir.dir", "No such file or directory"),
                 (b"sub", "Is a directory")]
        if not OPTIONS.crlf:
            os.symlink("loop", os.path.join(self.dir.name, "loop"))
            cases += [(b"loop", os.strerror(errno.ELOOP)),
                      (b"n" * 300 + b".dir", os.strerror(errno.ENAMETOOLONG)),
                      (b"sub/x.dir/y", "No such file or directory")]
        for name, reason in cases:
            with self.subTest(name=name[:20]):
                self.check([name], b"File <%s> does not exist.\n" % name, 254, stderr=cannot_open(name, reason))
                for option in [b"--json", b"--csv"]:
                    self.check([option, name], b"", 254, stderr=cannot_open(name, reason))

    @unittest.skipIf(OPTIONS.crlf, "needs POSIX permissions")
    @unittest.skipUnless(hasattr(os, "geteuid"), "needs POSIX users")
    def test_a_file_that_cannot_be_read_is_not_said_to_be_missing(self):
        name = self.file("secret.dir", record(1))
        os.chmod(os.path.join(self.dir.name, "secret.dir"), 0)
        drop = None
        if os.geteuid() == 0:
            # root reads anything: run quorl as nobody, in a folder it may enter.
            os.chmod(self.dir.name, 0o755)

            def drop():
                os.setgid(65534)
                os.setuid(65534)
        command = OPTIONS.emulator + [OPTIONS.exe, os.fsdecode(name)]
        done = subprocess.run(command, cwd=self.dir.name, capture_output=True, stdin=subprocess.DEVNULL,
                              preexec_fn=drop, timeout=120)
        self.assertEqual((done.stdout, done.stderr, done.returncode),
                         (b"File <secret.dir> does not exist.\n", cannot_open(name, "Permission denied"), 254))

    def test_only_the_first_argument_is_used_and_the_rest_is_told(self):
        name = self.file("a.dir", record(1, b"A", b"B", 0, 1, b"T"))
        row = b"       1 A        B        01/01 00:00      1 T\n"
        self.check([name, b"other.dir", b"--help"], listing(name, [row]), 0,
                   stderr=b"quorl: ignored after the file name: 'other.dir' '--help'\n")
        self.check([b"--", name, b"-"], listing(name, [row]), 0,
                   stderr=b"quorl: ignored after the file name: '-'\n")
        # Told once, before anything else, even when the file is missing.
        self.check([b"--csv", b"missing.dir", b"b.dir"], b"", 254,
                   stderr=b"quorl: ignored after the file name: 'b.dir'\n" + cannot_open(b"missing.dir"))
        # Nothing to tell: nothing after the file name.
        self.check([name], listing(name, [row]), 0)

    def test_name_is_shown_as_given_never_as_a_format(self):
        name = self.file("%s%n %d.dir", b"")
        self.check([name], listing(name, []), 0)
        self.check([b"%s%n.dir"], b"File <%s%n.dir> does not exist.\n", 254, stderr=cannot_open(b"%s%n.dir"))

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
                    b"usage: quorl [--utf8] [--codepage PAGE] [--json | --csv] [-o FILE] <filename.dir>\n")),
                    done.stdout)
                for name in [b"--utf8", b"--codepage PAGE", b"--json", b"--csv", b"--bom", b"--separator SEP",
                             b"--escape-formulas", b"--raw", b"-o, --output FILE", b"-h, --help", b"--version",
                             b"--each", b"--summary", b"--xlsx", b"--  "]:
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
            ([b"--codepage", b"866", name], listing(name, [self.ROW]), False),
            ([b"--codepage=cp850", b"--json", name], self.JSON, True),
        ]:
            with self.subTest(args=args):
                self.check(args, stdout, 0, binary=binary)
        # Arguments after the file name are ignored, options too, and told.
        for args, stdout, binary in [
            ([name, b"--json"], listing(name, [self.ROW]), False),
            ([name, b"--bogus", b"-x"], listing(name, [self.ROW]), False),
            ([b"--csv", name, b"--help"], self.CSV, True),
        ]:
            with self.subTest(args=args):
                ignored = b" ".join(b"'%s'" % a for a in args[args.index(name) + 1:])
                self.check(args, stdout, 0, binary=binary,
                           stderr=b"quorl: ignored after the file name: %s\n" % ignored)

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

    def test_code_pages_refused(self):
        pages = (b"auto, 437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 865, 866, 869, 1125, MIK")
        name = self.file("a.dir", self.REC)
        for args, given in [([b"--codepage", b"864", name], b"864"), ([b"--codepage=1252", name], b"1252"),
                            ([b"--codepage=", name], b""), ([b"--codepage", b"cp-866", name], b"cp-866"),
                            ([b"--json", b"--codepage=utf8", name], b"utf8"),
                            ([b"--codepage", b"cp[2J", name], b"cp[2J")]:
            with self.subTest(args=args):
                self.check(args, b"", 255, stderr=b"quorl: unknown code page '%s'; quorl reads %s\n" % (given, pages))
        for args in [[b"--codepage"], [b"--csv", b"--codepage"]]:
            with self.subTest(args=args):
                self.check(args, b"", 255, stderr=b"quorl: --codepage needs a code page: %s\n" % pages)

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


def utf8_row(n, from_, to, t, size, title, page="437"):
    """A listing row as a person is shown it: From, To and Title as their
    characters on the page in UTF-8, control bytes as the screen's glyphs."""
    def text(field, width):
        return screen_text(field.split(b"\0")[0][:width], page)
    row = "%8x %-8s %-8s %s %6d %s\n" % (n, text(from_, 8), text(to, 8), time_text(t).decode(), size,
                                         text(title, 33))
    return row.encode("utf-8")


class Utf8Listing(Quorl):
    """--utf8: the listing as a UTF-8 terminal shows it, into files and pipes
    too."""
    EXAMPLE = "Café äöü ╔═╗ ß ¢".encode("cp437")
    FIELDS = [
        (1, "José".encode("cp437"), b"\xb3\xe1\x9b\xff", 0, 1, EXAMPLE),
        (2, bytes(range(0x80, 0x88)), bytes(range(0xF8, 0x100)), 86400, -2, bytes(range(0xA0, 0xC8))),
        (3, b"A\tB\x1b[2J", b"\x7f\x01", 60, 3, b"line\rover\nwritten\x07\xc2\x9b2J"),
        (4, b"F" * 20, b"T" * 40, INT32_MAX, INT32_MIN, b"\xdb" * 40),
        (5, b"", b"AB\0CD", -1, 0, b"\0hidden"),
        (6, bytes(range(1, 9)), bytes(range(9, 17)), 0, 6, bytes(range(17, 32)) + b"\x7f"),
    ]

    def test_text_as_utf8_into_a_pipe_and_a_file(self):
        name = self.file("u.dir", b"".join(record(*f) for f in self.FIELDS))
        expected = listing(name, [utf8_row(*f) for f in self.FIELDS])
        self.assertIn("☺☻♥♦♣♠•◘ ○◙♂♀♪♫☼► 01/01 00:00      6 ◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂\n".encode(), expected)
        self.check([b"--utf8", name], expected, 0)
        self.check([b"--utf8", b"-"], listing(b"-", [utf8_row(*f) for f in self.FIELDS]), 0,
                   stdin=self.piped(b"".join(record(*f) for f in self.FIELDS)))
        with open(os.path.join(self.dir.name, "out.txt"), "wb") as out:
            done = self.run_quorl(b"--utf8", name, stdout=out)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(os.path.join(self.dir.name, "out.txt"), "rb") as f:
            self.assertEqual(f.read(), lines(expected))
        # Nothing that could drive a terminal: no C0 control but the line
        # ends, no C1 control.
        text = expected.decode("utf-8")
        self.assertEqual([c for c in text if ord(c) < 0x20 and c != "\n" or 0x7f <= ord(c) < 0xa0], [])
        # Every row keeps its columns: a stored byte is one character.
        for fields in self.FIELDS:
            self.assertEqual(len(utf8_row(*fields).decode("utf-8")),
                             len(utf8_row(*fields, page="1125").decode("utf-8")))

    def test_names_follow_the_utf8_rule_into_a_pipe(self):
        given = b"esc\x1b]0;x\x07 \xc2\x9b \xff \xe2\x80\xae M\xc3\xbcller.dir"
        shown = b"esc?]0;x? ? ? ? M\xc3\xbcller.dir"
        if OPTIONS.crlf:
            # A Windows name is UTF-16 without control characters: only C1
            # and bidirectional controls can be in it.
            given, shown = b"csi \xc2\x9b \xe2\x80\xae M\xc3\xbcller.dir", b"csi ? ? M\xc3\xbcller.dir"
        with open(os.path.join(os.fsencode(self.dir.name), given), "wb") as f:
            f.write(record(*self.FIELDS[0]))
        self.check([b"--utf8", given], listing(shown, [utf8_row(*self.FIELDS[0])]), 0)
        self.check([b"--utf8", b"no-" + given], b"File <no-%s> does not exist.\n" % shown, 254,
                   stderr=cannot_open(b"no-" + given))
        # Without --utf8 a pipe gets the name as given.
        self.check([b"no-" + given], b"File <no-%s> does not exist.\n" % given, 254, stderr=cannot_open(b"no-" + given))

    def test_exports_and_the_plain_listing_are_unchanged(self):
        name = self.file("u.dir", b"".join(record(*f) for f in self.FIELDS))
        for option in [b"--json", b"--csv"]:
            with self.subTest(option=option):
                self.assertEqual(self.run_quorl(b"--utf8", option, name).stdout,
                                 self.run_quorl(option, name).stdout)
        # Without --utf8 the stored bytes go out, in a UTF-8 locale too, and
        # whatever the code page.
        rows = [b"%8x %-8s %-8s %s %6d %s\n" % (n, f.split(b"\0")[0][:8], to.split(b"\0")[0][:8],
                                                 time_text(t), size, title.split(b"\0")[0][:33])
                for n, f, to, t, size, title in self.FIELDS]
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.check([name], listing(name, rows), 0, env=env)
        self.check([b"--codepage", b"866", name], listing(name, rows), 0, env=env)


class CodePages(Quorl):
    """--codepage: the text read in the page it was written in, wherever
    quorl turns bytes into characters; a pipe still gets the stored bytes."""
    RUSSIAN = ("Иванов", "Петрова", "Протокол собрания")

    def fields(self, page):
        from_, to, title = (t.encode("cp" + page) for t in self.RUSSIAN)
        return [(1, from_, to, 0, 7, title), (2, bytes(range(0x80, 0x88)), bytes(range(0xF8, 0x100)), 60, 8,
                                              bytes(range(0xA0, 0xC1)))]

    def test_utf8_listing_on_every_page(self):
        data = b"".join(record(n, bytes(range(b, b + 8)), bytes(range(b + 8, b + 16)), 0, n, bytes(range(b + 16, b + 49)))
                        for n, b in enumerate([0x80, 0xB1, 0xCF]))
        name = self.file("all.dir", data)
        fields = [(n, bytes(range(b, b + 8)), bytes(range(b + 8, b + 16)), 0, n, bytes(range(b + 16, b + 49)))
                  for n, b in enumerate([0x80, 0xB1, 0xCF])]
        for page, spellings in [("437", ["437", "cp437"]), ("737", ["ibm737"]), ("775", ["775"]),
                                ("850", ["CP850"]), ("852", ["852"]), ("855", ["855"]), ("857", ["857"]),
                                ("858", ["858"]), ("860", ["860"]), ("861", ["861"]), ("862", ["862"]),
                                ("863", ["863"]), ("865", ["865"]), ("866", ["866", "IBM866", "Cp866"]),
                                ("869", ["869"]), ("1125", ["1125"]), ("MIK", ["MIK", "mik"])]:
            expected = listing(name, [utf8_row(*f, page=page) for f in fields])
            for spelling in spellings:
                with self.subTest(page=spelling):
                    self.check([b"--codepage", spelling.encode(), b"--utf8", name], expected, 0)
        # The last --codepage given counts.
        self.check([b"--codepage=437", b"--codepage=866", b"--utf8", name],
                   listing(name, [utf8_row(*f, page="866") for f in fields]), 0)
        # Bytes a page gives no character show as U+FFFD.
        self.assertIn("\ufffd".encode(), self.run_quorl(b"--codepage", b"857", b"--utf8", name).stdout)

    def test_russian_text_in_every_output(self):
        for page in ["866", "1125", "855"]:
            fields = self.fields(page)
            name = self.file("ru.dir", b"".join(record(*f) for f in fields))
            with self.subTest(page=page):
                listed = self.run_quorl(b"--codepage", page.encode(), b"--utf8", name)
                self.assertEqual(listed.stdout, lines(listing(name, [utf8_row(*f, page=page) for f in fields])))
                self.assertIn("Иванов   Петрова  01/01 00:00      7 Протокол собрания".encode(), listed.stdout)
                done = self.run_quorl(b"--codepage", page.encode(), b"--json", name)
                self.assertEqual(done.returncode, 0)
                first = json.loads(done.stdout.splitlines()[0])
                self.assertEqual((first["from"], first["to"], first["title"]), self.RUSSIAN)
                done = self.run_quorl(b"--codepage", page.encode(), b"--csv", name)
                self.assertIn('"Иванов","Петрова"'.encode(), done.stdout)
                self.assertIn('"Протокол собрания"\r\n'.encode(), done.stdout)
                # Into a pipe without --utf8: the stored bytes.
                plain = self.run_quorl(b"--codepage", page.encode(), name).stdout
                self.assertEqual(plain, self.run_quorl(name).stdout)
                self.assertIn(fields[0][5], plain)

    def test_a_table_made_in_a_page_lists_back_in_it(self):
        from dirfile import records_from_table
        rows = ["1\tИванов\tПетрова\t2001-02-03 04:05:06\t10\tПротокол собрания №5",
                "2\tЕлкин\tВсем\t0\t-1\tСчет ░▒▓ за март"]
        for page in ["866", "MIK"]:
            with self.subTest(page=page):
                name = self.file("made.dir", b"".join(records_from_table(rows, page)))
                done = self.run_quorl(b"--codepage", page.encode(), b"--json", name)
                self.assertEqual(done.returncode, 0)
                values = [json.loads(line) for line in done.stdout.splitlines()]
                self.assertEqual([(v["from"], v["to"], v["title"]) for v in values],
                                 [tuple(r.split("\t")[i] for i in (1, 2, 5)) for r in rows])

    def test_undefined_bytes_are_the_replacement_character(self):
        # 857 leaves D5, E7 and F2 undefined; 869 nine bytes from 0x80.
        for page, odd in [("857", b"\xd5\xe7\xf2"), ("869", b"\x80\x81\x82\x83\x84\x85\x87\x93\x94")]:
            name = self.file("odd.dir", record(1, odd[:3], b"T", 0, 1, b"a" + odd + b"z"))
            with self.subTest(page=page):
                done = self.run_quorl(b"--codepage", page.encode(), b"--json", name)
                first = json.loads(done.stdout)
                self.assertEqual(first["title"], "a" + "\ufffd" * len(odd) + "z")
                done = self.run_quorl(b"--codepage", page.encode(), b"--csv", name)
                self.assertIn(('"a' + "\ufffd" * len(odd) + 'z"').encode(), done.stdout)


class GuessedCodePage(Quorl):
    """--codepage auto: the page named from the text, told on stderr before
    any record, and the output exactly that of --codepage with that page."""
    # Names and titles as people wrote them, each in a page of its language.
    TEXTS = [
        ("866", "Cyrillic", [("Иванов", "Петрова", "Протокол собрания"), ("SYSOP", "Всем", "Re: Отчёт за март"),
                             ("Сидоров", "Бухгалтерия", "Приказ о премии сотрудникам")]),
        ("MIK", "Bulgarian", [("Иван Петров", "Всички", "Протокол от събранието"),
                              ("Мария", "Счетоводство", "Годишен отчет за дейността")]),
        ("852", "Central European", [("Łukasz", "Wszyscy", "Sprawozdanie roczne zarządu"),
                                     ("Małgorzata", "Księgowość", "Zażółć gęślą jaźń")]),
        ("737", "Greek", [("Γιώργος", "Όλοι", "Πρακτικά της συνεδρίασης"),
                          ("Μαρία", "Λογιστήριο", "Ετήσια έκθεση πεπραγμένων")]),
        ("862", "Hebrew", [("משה", "כולם", "פרוטוקול הישיבה"), ("דוד", "הנהלת חשבונות", "דוח שנתי")]),
        ("857", "Turkish", [("Şükrü", "Herkes", "Toplantı tutanağı"), ("Ayşe", "Muhasebe", "Yıllık faaliyet raporu")]),
        # Umlauts are the same bytes in 437, 850 and 858: the first is named.
        ("437", "United States", [("Jürgen", "Alle", "Prüfungsergebnisse für März"),
                                  ("Björn", "Günther", "Übersicht der Änderungen")]),
    ]

    def made(self, page, texts):
        from dirfile import records_from_table
        rows = ["%x\t%s\t%s\t0\t%d\t%s" % (n, f, t, n, title) for n, (f, t, title) in enumerate(texts)]
        data = b"".join(records_from_table(rows, page))
        return data, self.telling_letters(data, page)

    def telling_letters(self, data, page):
        """The text bytes that the page reads as letters and that the page
        --guess lists second (the rival) reads otherwise: the letters the
        guess says it rests on."""
        from codepages import upper_half
        readings = json.loads(self.run_quorl(b"--guess", b"--json", self.file("letters.dir", data)).stdout)["readings"]
        ours, rival = upper_half(page), upper_half(readings[1]["pages"][0])
        return sum(1 for at in range(0, len(data), 114) for b in data[at + 8:at + 108]
                   if b >= 0x80 and (ours[b - 0x80] or "").isalpha() and ours[b - 0x80] != rival[b - 0x80])

    def test_each_page_is_named_and_read_as_if_given(self):
        for page, purpose, texts in self.TEXTS:
            data, letters = self.made(page, texts)
            name = self.file("x.dir", data)
            told = b"quorl: 'x.dir': code page %s (%s), guessed from %d letters\n" % (
                page.encode(), purpose.encode(), letters)
            for output in [[b"--utf8"], [b"--json"], [b"--csv"], []]:
                with self.subTest(page=page, output=output):
                    given = self.run_quorl(b"--codepage", page.encode(), *output, name)
                    binary = bool(output) and output != [b"--utf8"]
                    self.check([b"--codepage", b"auto"] + output + [name], given.stdout if binary else
                               given.stdout.replace(b"\r\n", b"\n"), 0, told, binary=binary)

    def test_spellings_and_the_last_code_page_given(self):
        data, letters = self.made("866", self.TEXTS[0][2])
        name = self.file("ru.dir", data)
        told = b"quorl: 'ru.dir': code page 866 (Cyrillic), guessed from %d letters\n" % letters
        expected = self.run_quorl(b"--codepage", b"866", b"--json", name).stdout
        for args in [[b"--codepage=auto"], [b"--codepage", b"AUTO"], [b"--codepage=437", b"--codepage", b"Auto"]]:
            with self.subTest(args=args):
                self.check(args + [b"--json", name], expected, 0, told, binary=True)
        # A page given after auto counts, and nothing is guessed.
        self.check([b"--codepage", b"auto", b"--codepage", b"866", b"--json", name], expected, 0, binary=True)
        self.check([b"--codepage", b"autox", name], b"", 255,
                   b"quorl: unknown code page 'autox'; quorl reads auto, 437, 737, 775, 850, 852, 855, 857, 858, "
                   b"860, 861, 862, 863, 865, 866, 869, 1125, MIK\n")

    def test_ascii_text_says_nothing_and_lists_as_437(self):
        name = self.file("plain.dir", record(1, b"ALICE", b"BOB", 0, 1, b"Minutes \x01 of the meeting\x7f"))
        for output in [[b"--utf8"], [b"--json"], [b"--csv"], []]:
            with self.subTest(output=output):
                expected = self.run_quorl(*output, name)
                done = self.run_quorl(b"--codepage", b"auto", *output, name)
                self.assertEqual((done.stdout, done.stderr, done.returncode), (expected.stdout, b"", 0))

    def test_text_that_is_no_ones_is_unsure(self):
        import random
        rng = random.Random(5)
        data = b"".join(record(n, rng.randbytes(20), rng.randbytes(40), 0, n, rng.randbytes(40)) for n in range(20))
        name = self.file("noise.dir", data)
        done = self.run_quorl(b"--codepage", b"auto", b"--json", name)
        self.assertEqual(done.returncode, 0)
        told = re.fullmatch(rb"quorl: 'noise.dir': code page (\w+) \([\w ]+\), guessed from \d+ letters; "
                            rb"(\w+) reads differently and fits nearly as well: give --codepage to be sure, "
                            rb"or see them side by side: quorl --guess 'noise.dir'\r?\n",
                            done.stderr)
        self.assertIsNotNone(told, done.stderr)
        self.assertNotEqual(told.group(1), told.group(2))
        self.assertEqual(done.stdout, self.run_quorl(b"--codepage", told.group(1), b"--json", name).stdout)

    def test_short_text_is_unsure_and_one_letter_is_one(self):
        name = self.file("one.dir", record(1, b"A", b"B", 0, 1, "Noël".encode("cp437")))
        done = self.run_quorl(b"--codepage", b"auto", name)
        self.assertRegex(done.stderr, rb"^quorl: 'one.dir': code page \w+ \([\w ]+\), guessed from 1 letter; \w+ "
                                      rb"reads differently and fits nearly as well: give --codepage to be sure, "
                                      rb"or see them side by side: quorl --guess 'one.dir'\r?\n$")
        self.assertEqual(done.stdout, self.run_quorl(name).stdout)
        self.assertEqual(done.returncode, 0)

    def test_standard_input_and_a_partial_record(self):
        data, letters = self.made("866", self.TEXTS[0][2])
        expected = self.run_quorl(b"--codepage", b"866", b"--csv", self.file("ru.dir", data)).stdout
        told = b"quorl: '-': code page 866 (Cyrillic), guessed from %d letters\n" % letters
        self.check([b"--codepage", b"auto", b"--csv", b"-"], expected, 0, told + partial_message(b"-", 5),
                   binary=True, stdin=self.piped(data + b"12345"))

    def test_a_file_that_cannot_be_opened_is_told_as_before(self):
        self.check([b"--codepage", b"auto", b"none.dir"], b"File <none.dir> does not exist.\n", 254,
                   cannot_open(b"none.dir"))


class GuessedAsFilesReallyWere(Quorl):
    """Files as they were kept: mostly English with a few native titles, a
    frame of box drawing above the text, English with a loanword, text that
    starts late. Each is read as --codepage with the page of its text."""
    NATIVE = {
        "866": [("Иванов", "Всем", "Протокол собрания"), ("Петрова", "Бухгалтерия", "Отчёт за март")],
        "852": [("Łukasz", "Wszyscy", "Sprawozdanie roczne zarządu"), ("Małgorzata", "Księgowość", "Zażółć gęślą")],
        "737": [("Γιώργος", "Όλοι", "Πρακτικά της συνεδρίασης"), ("Μαρία", "Λογιστήριο", "Ετήσια έκθεση")],
        "862": [("משה", "כולם", "פרוטוקול הישיבה"), ("דוד", "הנהלת חשבונות", "דוח שנתי")],
        "857": [("Şükrü", "Herkes", "Toplantı tutanağı"), ("Ayşe", "Muhasebe", "Yıllık faaliyet raporu")],
        "437": [("Amélie", "Tous", "fichier de paramètres ICA Citrix"), ("François", "Équipe", "Réunion à Genève")],
    }
    PURPOSE = {"866": "Cyrillic", "852": "Central European", "737": "Greek", "862": "Hebrew", "857": "Turkish",
               "437": "United States"}
    ENGLISH = [("SYSOP", "ALL", "Minutes of the March meeting"), ("JOHN", "MARY", "Re: New file areas"),
               ("BOB", "ALL", "Quarterly report, final"), ("ALICE", "SYSOP", "Upload of the week")]
    FRAME = ["╔══════════════════╗", "║ FILE AREA 1      ║", "╚══════════════════╝"]

    def records(self, page, rows):
        codec = page if page != "437" else "437"
        return b"".join(record(n, f.encode("cp" + codec), t.encode("cp" + codec), 0, n, title.encode("cp" + codec))
                        for n, (f, t, title) in enumerate(rows))

    def english(self, n):
        return [self.ENGLISH[i % len(self.ENGLISH)] for i in range(n)]

    def files(self):
        """(what, page, bytes): each kind of file in each page."""
        for page, native in self.NATIVE.items():
            mixed = self.english(100)
            for at, row in zip((3, 40, 77, 90, 99), native * 3):
                mixed.insert(at, row)
            yield "100 English + 5", page, self.records(page, mixed)
            framed = [("SYSOP", "ALL", line) for line in self.FRAME] + native
            yield "a frame above", page, self.records("437", framed[:3]) + self.records(page, native)
            yield "1,100 ASCII, then text", page, self.records(page, self.english(1100) + native)
        for page in ["437", "850", "858"]:
            loan = self.english(6) + [("SYSOP", "ALL", "Re: naïve Gödel in Zürich"), ("BOB", "ALL", "Crème brûlée")]
            yield "loanwords", page, self.records(page, loan)

    def test_each_kind_of_file_is_read_in_the_page_of_its_text(self):
        for what, page, data in self.files():
            with self.subTest(what=what, page=page):
                name = self.file("x.dir", data)
                expected = self.run_quorl(b"--codepage", page.encode(), b"--utf8", name).stdout
                done = self.run_quorl(b"--codepage", b"auto", b"--utf8", name)
                self.assertEqual(done.stdout, expected)
                self.assertRegex(done.stderr, rb"^quorl: 'x.dir': code page (%s|437|850) \(" % page.encode())
                # A regular file's guess reads on to late text: nothing was left unseen.
                self.assertNotIn(b"holds text beyond ASCII", done.stderr)
                # A few loanwords are read right, and may be told as unsure.
                if what != "loanwords":
                    self.assertNotIn(b"reads differently", done.stderr)
                self.assertEqual(done.returncode, 0)

    def test_box_drawing_alone_is_named_437(self):
        for rows in [[("SYSOP", "ALL", "═" * 30)], [("SYSOP", "ALL", line) for line in self.FRAME],
                     [("SYSOP", "ALL", "░▒▓ News ▓▒░")], [("SYSOP", "ALL", "╔══════════╗")]]:
            with self.subTest(rows=rows):
                name = self.file("box.dir", self.records("437", rows))
                done = self.run_quorl(b"--codepage", b"auto", name)
                self.assertEqual((done.stdout, done.stderr, done.returncode),
                                 (self.run_quorl(name).stdout,
                                  lines(b"quorl: 'box.dir': code page 437 (United States), guessed from 0 letters\n"), 0))

    def test_letters_are_counted_as_the_page_reads_them(self):
        # 6 + 8 letters; the 20 box-drawing bytes of the frame are none.
        rows = [("SYSOP", "ALL", "╔" + "═" * 18 + "╗"), ("Иванов", "ALL", "Протокол")]
        name = self.file("count.dir", self.records("866", rows))
        done = self.run_quorl(b"--codepage", b"auto", name)
        self.assertEqual(done.stderr, lines(b"quorl: 'count.dir': code page 866 (Cyrillic), guessed from 14 letters\n"))

    def test_late_text_on_a_pipe_is_told_at_the_end(self):
        data = self.records("866", self.english(1100) + self.NATIVE["866"])
        self.check([b"--codepage", b"auto", b"--json", b"-"], self.run_quorl(b"--json", self.file("l.dir", data)).stdout,
                   0, b"quorl: '-': record 1101 holds text beyond ASCII that the guess did not see; "
                      b"it was read as code page 437: give --codepage to be sure\n",
                   binary=True, stdin=self.piped(data))
        # Text the guess saw is no news, however late.
        rows = self.NATIVE["866"] + self.english(1100) + self.NATIVE["866"]
        data = self.records("866", rows)
        expected = self.run_quorl(b"--codepage", b"866", b"--json", self.file("l.dir", data)).stdout
        done = self.run_quorl(b"--codepage", b"auto", b"--json", b"-", stdin=self.piped(data))
        self.assertEqual((done.stdout, done.returncode), (expected, 0))
        self.assertNotIn(b"record", done.stderr)


    def test_late_decoration_that_every_page_in_the_running_reads_alike_is_not_told(self):
        # ═ ╔ ╚ █ are the same in every page; ╗ is a letter in MIK.
        for late in [["═" * 30], ["╔══════", "╚══════"], ["███ ═══"]]:
            with self.subTest(late=late):
                data = self.records("437", self.english(1100) + [("SYSOP", "ALL", line) for line in late])
                done = self.run_quorl(b"--codepage", b"auto", b"--json", b"-", stdin=self.piped(data))
                self.assertEqual((done.stderr, done.returncode), (b"", 0))

    @unittest.skipIf(OPTIONS.crlf or OPTIONS.emulator, "needs the host's own pipes and timing")
    def test_late_text_in_a_file_that_grows_is_told(self):
        # quorl has read the first records and is held by a full pipe while
        # the file grows, as a log still being written does.
        path = os.path.join(self.dir.name, "grows.dir")
        self.file("grows.dir", self.records("866", self.english(1100)))
        proc = subprocess.Popen([OPTIONS.exe, "--codepage", "auto", "--json", "--raw", "grows.dir"], cwd=self.dir.name,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(0.5)
        with open(path, "ab") as f:
            f.write(self.records("866", self.NATIVE["866"]))
        out, err = proc.communicate(timeout=60)
        self.assertEqual(out.count(b"\n"), 1100 + 2)
        self.assertEqual(err, b"quorl: 'grows.dir': record 1101 holds text beyond ASCII that the guess did not see; "
                              b"it was read as code page 437: give --codepage to be sure\n")
        self.assertEqual(proc.returncode, 0)

    def test_auto_and_the_readings_agree(self):
        # The guess is the same code on every machine: under an emulator,
        # where each run costs a second, a few of the files stand for all.
        files = list(self.files())
        for what, page, data in files[::5] if OPTIONS.emulator else files:
            with self.subTest(what=what, page=page):
                name = self.file("x.dir", data)
                done = self.run_quorl(b"--codepage", b"auto", name)
                self.assertEqual(done.returncode, 0, done.stderr)
                told = done.stderr
                named, other = re.search(rb"code page (\w+) \(.*?(?:; (\w+) reads differently|$)", told).groups()
                done = self.run_quorl(b"--guess", name)
                self.assertEqual((done.stderr, done.returncode), (b"", 0))
                shown = done.stdout.replace(b"\r\n", b"\n").split(b"\n")
                self.assertRegex(shown[1], rb"^  [\d.]+  %s \(" % named)
                self.assertEqual(b"(sure)" in shown[1], other is None)
                if other is not None:
                    self.assertRegex(shown[2], rb"^  [\d.]+  %s \(" % other)
                got = json.loads(self.run_quorl(b"--guess", b"--json", name).stdout)
                self.assertEqual((got["page"].encode(), got["sure"]), (named, other is None))


class GuessedRightOrUnsure(Quorl):
    """Kinds of files that were once read wrong and told sure: each is now
    read right, or the guess says it is unsure."""
    ENGLISH = [("SYSOP", "ALL", "Minutes of the March meeting"), ("JOHN", "MARY", "Re: New file areas")]
    CASES = [
        ("Russian and Ukrainian", "1125", [("Сергей", "Всем", "Отчёт за март"), ("Олена", "Всім", "Відомі імена"),
                                           ("Тарас", "Всім", "Нові файли")]),
        ("Icelandic and Danish", "861", [("Þórður", "Allir", "Fundargerð stjórnar"),
                                         ("Søren", "Alle", "Årsrapport for området")]),
        ("a euro after a number", "858", ENGLISH + [("SYSOP", "ALL", "Price list: 99 €")]),
        ("a copyright sign", "850", ENGLISH + [("Amélie", "Tous", "Logiciel © 1994 Société")]),
        ("Portuguese names in English", "860", ENGLISH * 3 + [("João", "ALL", "Meeting with João Gonçalves")]),
        ("Italian È", "850", [("Mario", "Tutti", "È STATO APPROVATO IL BILANCIO"), ("Luca", "Tutti", "Perché no")]),
        ("Estonian š", "775", [("Jüri", "Kõik", "Šokolaadi tootmise aruanne"), ("Mari", "Kõik", "Tööplaan")]),
        ("Danish", "850", [("Jens", "Alle", "Indstil Nikon autofokus område"), ("Søren", "Alle", "Ændringer")]),
        # Symbols after numbers and before years, among native words.
        ("a euro after a price", "858", [("Karl", "Alle", "Festplatte 120 MB für 45 €"),
                                         ("Heinz", "Alle", "Lieferung bis Mittwoch")]),
        ("a copyright sign before a year", "850", [("Hélène", "Tous", "Éditions du Soleil © 1993"),
                                                   ("Rémi", "Tous", "Réunion de février")]),
        ("Finnish with a copyright sign", "850", [("Päivi", "Kaikki", "Käyttöohje © 1994 Yhtiö"),
                                                  ("Jyrki", "Kaikki", "Tiedostot ja hakemistot")]),
        ("English with a copyright sign and a euro", "858",
         ENGLISH + [("SYSOP", "ALL", "Shareware © 1992, register for 20 €")]),
        # Names of Western Europe in From and To, English titles.
        ("Western names, English titles, 850", "850", [("Gunnar Ødegård", "Ana Muñoz", "Backup schedule"),
                                                       ("Françoise Léger", "Björn Strömberg", "New modem drivers"),
                                                       ("Íñigo Peña", "Renée Dubois", "Minutes of the board")]),
        ("Western names, English titles, 437", "437", [("Jürgen Weiß", "André Côté", "Monthly report"),
                                                       ("Ramón Gómez", "Åsa Lindström", "Meeting notes")]),
        # Several Latin languages of one page in one file.
        ("German, French, Danish and Spanish", "850", [("Günter", "Alle", "Größe der Schriftarten ändern"),
                                                       ("Cécile", "Tous", "Mise à jour des fichiers"),
                                                       ("Søren", "Alle", "Øvelser til næste uge"),
                                                       ("Begoña", "Todos", "Añadir más páginas")]),
        ("Portuguese names in 860", "860", ENGLISH * 2 + [("Conceição Gonçalves", "ALL", "Meeting with Sebastião"),
                                                          ("Joaquim Simões", "ALL", "Files from Brasília")]),
        # Names of several Western languages, a price in euros, marks in titles.
        ("German, French, Danish and Spanish names", "850",
         [("Jürgen Müller", "Søren", "Größe ändern für Grafiken"), ("François", "Señora Núñez", "Réunion à Paris"),
          ("Søren", "Jürgen Müller", "Tak for mødet")]),
        ("the names with English titles, 850", "850", [("Jürgen Müller", "Søren Østergård", "New drivers"),
                                                       ("José Ibáñez", "Zoë Brontë", "Minutes of the meeting")]),
        ("the names with English titles, 437", "437", [("Jürgen Müller", "José Ibáñez", "New drivers"),
                                                       ("Zoë Brontë", "ALL", "Minutes of the meeting")]),
        ("Spanish names, 437", "437", [("José Ibáñez", "IÑIGO", "Reunión de mañana"), ("SYSOP", "ALL", "Año nuevo")]),
        ("Spanish names, 850", "850", [("José Ibáñez", "ÍÑIGO", "Reunión de mañana"), ("SYSOP", "ALL", "Año nuevo")]),
        ("Spanish names, 858", "858", [("José Ibáñez", "ÍÑIGO", "Reunión de mañana"), ("SYSOP", "ALL", "Año nuevo")]),
        ("German with a euro", "858", [("Karl", "Alle", "Speicher ab 35 € pro MB"), ("Heinz", "Alle", "Neue Treiber")]),
        ("English with a copyright sign", "850", ENGLISH + [("SYSOP", "ALL", "Copyright © 1993 Acme Software")]),
        ("French titles ending in bullets", "437", [("Hervé", "Tous", "Réglages du système ∙∙∙"),
                                                    ("Josée", "Tous", "Problèmes connus ∙∙∙")]),
        ("titles ending in dots", "437", [("Hervé", "Tous", "Chargement du système ∙∙∙"),
                                          ("Josée", "Tous", "Préparation en cours ···")]),
        ("Spanish names in capitals", "850", [("ÍÑIGO ARGÜELLES", "TODOS", "REUNIÓN DEL LUNES"),
                                              ("MARÍA PEÑA", "TODOS", "Información útil")]),
        # A byte two pages read alike tells nothing between them; one that is
        # a symbol in one and a letter in the other decides nothing alone.
        ("a number sign and degrees, 866", "866", [("SYSOP", "ALL", "Game № 5"), ("SYSOP", "ALL", "Star map 21°")]),
        ("a number sign, 866", "866", [("SYSOP", "ALL", "Game № 5")]),
        ("number signs, 1125", "1125", [("SYSOP", "ALL", "Unzip tool № 5"), ("SYSOP", "ALL", "Fractal viewer № 10"),
                                        ("SYSOP", "ALL", "Font collection № 41")]),
        ("Ukrainian words, 1125", "1125", [("Тарас", "Всім", "найкращий їжак мережа")]),
        ("Turkish names, English titles, 857", "857", [("Ayşe", "ALL", "New drivers"),
                                                       ("Gülşen", "JOHN", "Minutes of the meeting")]),
        ("degrees and cents, 850", "850", [("SYSOP", "ALL", "Pascal units 13°"),
                                           ("SYSOP", "ALL", "Re: utilitaires logiciel 10°"),
                                           ("SYSOP", "ALL", "Pascal units ¢48")]),
        ("a half and a power, 850", "850", [("SYSOP", "ALL", "Disk drive 5½ inch"), ("SYSOP", "ALL", "Area of 12 m²")]),
        ("French words, 850", "850", [("Hélène", "Tous", "Réunion de février à Genève"),
                                      ("Rémi", "Tous", "Problèmes connus du système")]),
        ("Spanish names in From and To, 850", "850", [("Begoña Muñoz", "Ramón Muñoz", "Nuevos controladores"),
                                                      ("María Ibáñez", "Íñigo García", "Acta de la reunión")]),
        ("Spanish names in From and To, 858", "858", [("Begoña Muñoz", "Ramón Muñoz", "Precio: 20 €"),
                                                      ("María Ibáñez", "Íñigo García", "Acta de la reunión")]),
        ("Spanish names in From and To, 437", "437", [("Begoña Muñoz", "Ramón Muñoz", "Nuevos controladores"),
                                                      ("María Ibáñez", "Iñigo García", "Acta de la reunión")]),
    ]

    def test_each_kind_is_read_right_or_told_unsure(self):
        for what, page, rows in self.CASES:
            with self.subTest(what=what):
                codec = "cp" + page
                data = b"".join(record(n, f.encode(codec), t.encode(codec), 0, n, title.encode(codec))
                                for n, (f, t, title) in enumerate(rows))
                name = self.file("k.dir", data)
                done = self.run_quorl(b"--codepage", b"auto", b"--json", name)
                if b"reads differently" not in done.stderr:
                    self.assertEqual(done.stdout, self.run_quorl(b"--codepage", page.encode(), b"--json", name).stdout,
                                     done.stderr)
                # Danish is named for a page written for it.
                if what == "Danish":
                    self.assertRegex(done.stderr, rb"code page (850|865) ")
                # --guess shows auto's page first, with the best figure.
                named = re.search(rb"code page (\w+) ", done.stderr).group(1)
                shown = self.run_quorl(b"--guess", name).stdout.replace(b"\r\n", b"\n").split(b"\n")[1:-1]
                self.assertRegex(shown[0], rb"^  [\d.]+  %s \(" % named)
                fits = [float(line.split()[0]) for line in shown]
                self.assertEqual(fits[0], min(fits), shown)


class OneTellingByte(Quorl):
    """A file whose one byte that tells the pages apart is a letter in one
    page and a symbol in another: sure only where the shapes around it
    settle it, and otherwise told unsure, naming the page that reads the
    symbol."""
    ENGLISH = [("SYSOP", "ALL", "Minutes of the meeting"), ("SYSOP", "ALL", "New drivers")]
    CASES = [  # what, the title written, its page, the page named, sure, the page an unsure guess names
        ("a letter inside a word", "Café", "437", "437", True, None),
        ("a Norwegian name", "Bjørn", "850", "850", True, None),
        ("the number sign, which Ř in 852 reads too", "Game № 5", "866", None, False, None),
        ("cents, which Į in 775 reads", "Pascal units ¢48", "850", "850", False, b"775"),
    ]

    def test_sure_only_where_the_shapes_settle_it(self):
        for what, title, page, named, sure, other in self.CASES:
            with self.subTest(what=what):
                codec = "cp" + page
                data = b"".join(record(n, f.encode(codec), t.encode(codec), 0, n, x.encode(codec))
                                for n, (f, t, x) in enumerate(self.ENGLISH + [("SYSOP", "ALL", title)]))
                name = self.file("one.dir", data)
                done = self.run_quorl(b"--codepage", b"auto", name)
                told = re.match(rb"^quorl: '[^']*': code page (\w+) \(", done.stderr)
                self.assertIsNotNone(told, done.stderr)
                if named is not None:
                    self.assertEqual(told.group(1), named.encode(), done.stderr)
                self.assertEqual(b"reads differently" not in done.stderr, sure, done.stderr)
                if other is not None:
                    self.assertIn(b"; %s reads differently" % other, done.stderr)
                if sure:
                    self.assertEqual(done.stdout, self.run_quorl(b"--codepage", page.encode(), name).stdout)


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


class GuessedBestFirst(Quorl):
    """The page --codepage auto names is the one of the lowest fit over the
    whole sample, and --guess lists the readings by that fit."""

    def readings(self, name):
        got = json.loads(self.run_quorl(b"--guess", b"--json", name).stdout)
        return got, [float(r["fit"]) for r in got["readings"]]

    def test_spanish_names_are_read_right_and_told_sure(self):
        # 850, 857 and 858 read these names alike.
        for fixture, page in [("es-names-850.dir", b"850"), ("es-names-858.dir", b"858")]:
            with self.subTest(fixture=fixture):
                with open(os.path.join(FIXTURES, fixture), "rb") as f:
                    name = self.file(fixture, f.read())
                done = self.run_quorl(b"--codepage", b"auto", b"--json", name)
                self.assertRegex(done.stderr, rb"^quorl: '%s': code page (850|857|858) \([\w ]+\), guessed from \d+ "
                                              rb"letters\r?\n$" % name)
                self.assertEqual(done.stdout, self.run_quorl(b"--codepage", page, b"--json", name).stdout)
                got, fits = self.readings(name)
                self.assertTrue(got["sure"])
                self.assertEqual(fits, sorted(fits))
                self.assertIn(page.decode(), got["readings"][0]["pages"])

    def test_auto_names_the_lowest_fit_of_random_and_real_files(self):
        rng = random.Random(43)
        files = [bytes(rng.getrandbits(8) for _ in range(114 * n)) for n in (1, 3, 20, 200)]
        # Random letters with a byte from 0x80 up in each field.
        for n in (5, 50):
            rows = []
            for r in range(n):
                fields = [bytearray(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(room - 1)) for room in (20, 40, 40)]
                for field in fields:
                    field.insert(rng.randrange(len(field) + 1), rng.randrange(0x80, 0x100))
                rows.append(record(r, bytes(fields[0]), bytes(fields[1]), 0, r, bytes(fields[2])))
            files.append(b"".join(rows))
        for fixture in sorted(os.listdir(FIXTURES)):
            with open(os.path.join(FIXTURES, fixture), "rb") as f:
                files.append(f.read())
        for _, page, rows in GuessedRightOrUnsure.CASES:
            codec = "cp" + page
            files.append(b"".join(record(n, f.encode(codec), t.encode(codec), 0, n, title.encode(codec))
                                  for n, (f, t, title) in enumerate(rows)))
        for n, data in enumerate(files):
            with self.subTest(file=n):
                name = self.file("f.dir", data)
                named = re.search(rb"code page (\w+) ", self.run_quorl(b"--codepage", b"auto", name).stderr).group(1)
                got, fits = self.readings(name)
                self.assertEqual(got["page"].encode(), named)
                self.assertEqual(got["readings"][0]["pages"][0].encode(), named)
                self.assertEqual(fits, sorted(fits))


class GuessSideBySide(Quorl):
    """--guess: the pages that read the text differently, the one
    --codepage auto names first, each with a title or name that shows how
    it reads otherwise."""
    HEADING = b"Code pages that read '%s' differently, best first (fit: nats a letter pair in the language read; " \
              b"lower fits better)"

    def readings(self, *args, stdin=None):
        done = self.run_quorl(b"--guess", *args, stdin=self.piped(stdin) if stdin is not None else None)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        return done.stdout.replace(b"\r\n", b"\n").split(b"\n")[:-1]

    def test_readings_of_a_file_and_of_a_pipe(self):
        data = record(1, "Иванов".encode("cp866"), b"ALL", 0, 1, "Протокол собрания".encode("cp866"))
        for args, stdin in [([self.file("ru.dir", data)], None), ([b"-"], data)]:
            with self.subTest(args=args):
                out = self.readings(*args, stdin=stdin)
                self.assertEqual(out[0], self.HEADING % args[0])
                # The first two lines show the field they read otherwise: 737
                # reads the name otherwise; MIK reads the name alike, the
                # title not, and mixes Greek letters into its words.
                self.assertRegex(out[1], rb"^  \d\.\d+  866 \(Cyrillic\), 1125 \(Ukrainian\) \(sure\): " +
                                 "Иванов".encode())
                self.assertRegex(out[2], rb"^  \d\.\d+  737 \(Greek\): " + "Ιλιφχλ".encode())
                self.assertIn(b"MIK (Bulgarian): " + "ПαоΓокол ßобαани∩".encode(), b"\n".join(out))
                self.assertEqual(len(out), 1 + 6)  # at most 6
                fits = [float(line.split()[0]) for line in out[1:]]
                self.assertEqual(fits, sorted(fits))
                # Figures that differ look different, and each shows with
                # as many decimals as the others.
                self.assertEqual(len(set(line.split()[0] for line in out[1:])), 6)
                self.assertEqual(len(set(len(line.split()[0]) for line in out[1:])), 1)
                pages = b" ".join(out[1:])
                for page in [b"MIK (Bulgarian)", b"855 (Cyrillic)"]:
                    self.assertIn(page, pages)

    def test_each_line_shows_a_field_its_page_reads_otherwise(self):
        # 866 and 1125 read the Russian name alike; the Ukrainian title shows
        # the difference, on both lines.
        rows = [("Сергей", "ALL", "Звіт"), ("Олена", "Всім", "Відомі імена")]
        data = b"".join(record(n, f.encode("cp1125"), t.encode("cp1125"), 0, n, title.encode("cp1125"))
                        for n, (f, t, title) in enumerate(rows))
        out = self.readings(self.file("uk.dir", data))
        told = self.run_quorl(b"--codepage", b"auto", b"uk.dir").stderr
        first = re.search(rb"code page (\w+) ", told).group(1)
        self.assertRegex(out[1], rb"^  [\d.]+  %s " % first)
        by_page = {re.search(rb"  [\d.]+  (\w+) ", line).group(1): line.split(b": ", 1)[1] for line in out[1:]}
        self.assertEqual(by_page[b"1125"], "Звіт".encode())
        self.assertEqual(by_page[b"866"], "Звіт".encode("cp1125").decode("cp866").encode())

    def test_ascii_text_says_so_in_one_line(self):
        name = self.file("plain.dir", record(1, b"ALICE", b"BOB", 0, 1, b"Minutes"))
        self.check([b"--guess", name], b"'plain.dir' holds no text beyond ASCII: every code page reads it alike\n", 0)

    def test_an_unsure_guess_names_its_rival_on_the_second_line(self):
        import random
        rng = random.Random(5)
        noise = b"".join(record(n, rng.randbytes(20), rng.randbytes(40), 0, n, rng.randbytes(40)) for n in range(20))
        for what, data in [("one letter", record(1, b"A", b"B", 0, 1, "Noël".encode("cp437"))), ("noise", noise)]:
            with self.subTest(what=what):
                name = self.file("one.dir", data)
                told = self.run_quorl(b"--codepage", b"auto", name).stderr
                page, other = re.search(rb"code page (\w+) .*; (\w+) reads differently", told).groups()
                out = self.readings(name)
                self.assertRegex(out[1], rb"^  [\d.]+  %s \(" % page)
                self.assertNotIn(b"(sure)", out[1])
                self.assertRegex(out[2], rb"^  [\d.]+  %s \(" % other)

    def test_late_text_on_a_pipe_is_read(self):
        english = record(1, b"SYSOP", b"ALL", 0, 1, b"Minutes of the March meeting") * 1100
        native = record(2, "Иванов".encode("cp866"), b"ALL", 0, 2, "Протокол".encode("cp866"))
        out = self.readings(b"-", stdin=english + native)
        self.assertEqual(out[0], self.HEADING % b"-")
        self.assertRegex(out[1], rb"  866 \(Cyrillic\), 1125 \(Ukrainian\) \(sure\): ")

    def test_the_readings_as_json_and_into_a_file(self):
        rows = [("Иванов", "ALL", "Протокол собрания")]
        data = b"".join(record(n, f.encode("cp866"), t.encode("cp866"), 0, n, title.encode("cp866"))
                        for n, (f, t, title) in enumerate(rows))
        name = self.file("ru.dir", data)
        done = self.run_quorl(b"--guess", b"--json", name)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        self.assertTrue(done.stdout.endswith(b"}\n") and done.stdout.count(b"\n") == 1, done.stdout)
        got = json.loads(done.stdout)
        self.assertEqual((got["file"], got["sure"], got["page"], got["letters"]), ("ru.dir", True, "866", 22))
        self.assertEqual(got["readings"][0]["pages"], ["866", "1125"])
        self.assertEqual(got["readings"][0]["sample"], "Иванов")
        shown = self.run_quorl(b"--guess", name).stdout.replace(b"\r\n", b"\n").split(b"\n")
        self.assertEqual([r["fit"] for r in got["readings"]], [float(line.split()[0]) for line in shown[1:-1]])
        plain = self.run_quorl(b"--guess", b"--json", self.file("plain.dir", record(1, b"A", b"B", 0, 1, b"Hi")))
        self.assertEqual(plain.stdout, b'{"file":"plain.dir","sure":true,"page":null,"letters":0,"readings":[]}\n')
        # -o writes what standard output would get, whole.
        for args in [[b"--guess"], [b"--guess", b"--json"]]:
            with self.subTest(args=args):
                expected = self.run_quorl(*args, name).stdout
                self.check(args + [b"-o", b"G.txt", name], b"", 0)
                with open(os.path.join(self.dir.name, "G.txt"), "rb") as f:
                    self.assertEqual(f.read(), expected)

    def test_options_it_cannot_honour_are_refused(self):
        name = self.file("ru.dir", record(1, b"A", b"B", 0, 1, b"Hi"))
        for args, refused in [([b"--csv"], b"--csv"), ([b"--codepage", b"866"], b"--codepage"),
                              ([b"--codepage", b"auto"], b"--codepage"), ([b"--json", b"--raw"], b"--raw"),
                              ([b"--csv", b"--bom"], b"--csv"), ([b"--separator", b";"], b"--separator"),
                              ([b"--escape-formulas"], b"--escape-formulas"), ([b"--bom"], b"--bom")]:
            for order in [[b"--guess"] + args, args + [b"--guess"]]:
                with self.subTest(args=order):
                    self.check(order + [b"-o", b"G.txt", name], b"", 255,
                               b"quorl: %s does not go with --guess: it lists nothing and reads no code page\n"
                               % refused)
                    self.assertFalse(os.path.exists(os.path.join(self.dir.name, "G.txt")))

    def test_a_file_that_cannot_be_opened(self):
        self.check([b"--guess", b"none.dir"], b"File <none.dir> does not exist.\n", 254, cannot_open(b"none.dir"))


class LeftoversAfterTheNul(Quorl):
    """Programs of the time wrote records from buffers they never cleared:
    the bytes after a field's first NUL are leftovers (the tail of a longer
    earlier title, or whatever was in memory), never text. A file lists,
    exports, guesses and tells alike with them and without them, from a file
    and from a pipe."""

    def leftover(self, rows, junk):
        """Records of (from, to, title) bytes, each field's rest filled by
        junk(n) rather than NULs, after one NUL."""
        out = []
        for n, (f, t, title) in enumerate(rows):
            def field(text, span):
                return (text + b"\0" + junk(n))[:span].ljust(span, b"\0") if len(text) < span else text[:span]
            r = bytearray(record(n, b"", b"", 600000000 + n, n, b""))
            r[8:48] = field(title, 40)
            r[48:68] = field(f, 20)
            r[68:108] = field(t, 40)
            out.append(bytes(r))
        return b"".join(out)

    def files(self):
        import random
        rng = random.Random(3)
        cyrillic = [("Иванов".encode("cp866"), b"ALL", "Протокол собрания".encode("cp866"))]
        earlier = "Протокол общего собрания акционеров".encode("cp866")
        hello = [(b"SYSOP", b"ALL", b"HELLO")]
        yield "random", cyrillic * 20 + hello * 3000, lambda n: bytes(rng.randrange(128, 256) for _ in range(40))
        yield "an earlier title's tail", cyrillic + hello * 1100 + cyrillic, lambda n: earlier[6:]
        yield "box drawing", hello * 1100, lambda n: b"\xc9\xcd\xcd\xbb" * 10

    def test_every_output_is_as_with_nuls(self):
        outputs = [[], [b"--utf8"], [b"--json"], [b"--csv"], [b"--codepage", b"auto", b"--json"],
                   [b"--codepage", b"auto", b"--utf8"], [b"--guess"], [b"--guess", b"--json"]]
        if OPTIONS.emulator:
            # The same code on every machine: under an emulator, where each
            # run costs a second, the outputs that read the text stand for all.
            outputs = [[b"--json"], [b"--codepage", b"auto", b"--json"], [b"--guess"]]
        for what, rows, junk in self.files():
            left = self.leftover(rows, junk)
            clean = self.leftover(rows, lambda n: b"")
            self.assertNotEqual(left, clean)
            for args in outputs:
                for piped in [False, True]:
                    with self.subTest(what=what, args=args, piped=piped):
                        def run(data):
                            if piped:
                                return self.run_quorl(*args, b"-", stdin=self.piped(data))
                            return self.run_quorl(*args, self.file("x.dir", data))
                        expected = run(clean)
                        done = run(left)
                        self.assertEqual((done.stdout, done.stderr, done.returncode),
                                         (expected.stdout, expected.stderr, expected.returncode))
                        self.assertEqual(done.returncode, 0)

    def test_raw_keeps_the_leftovers(self):
        rows = [(b"BOB", b"ALL", b"HELLO")]
        data = self.leftover(rows, lambda n: b"\x80\x81")
        done = self.run_quorl(b"--json", b"--raw", self.file("x.dir", data))
        self.assertEqual(json.loads(done.stdout)["raw"], data.hex())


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
                self.check([name], b"File <%s> does not exist.\n" % name, 254, env=self.ENV,
                           stderr=cannot_open(name))
                self.check([b"--csv", name], b"", 254, env=self.ENV, stderr=cannot_open(name))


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
        for args, before in [([name], b""), ([], b""), ([b"missing.dir"], cannot_open(b"missing.dir"))]:
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = self.run_quorl(*args, stdout=full)
                self.assertTrue(done.stderr.startswith(lines(before)))
                done.stderr = done.stderr[len(lines(before)):]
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


@unittest.skipIf(OPTIONS.crlf, "live input is tested on POSIX pipes and FIFOs")
class Live(Quorl):
    """Running quorl on input that arrives while it runs."""
    def read_until(self, stream, wanted, timeout=20):
        """Reads from stream until `wanted` bytes have come; fails the test
        if they do not come in time."""
        got = b""
        deadline = time.monotonic() + timeout
        while len(got) < len(wanted):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([stream], [], [], max(left, 0))
            if not ready:
                self.fail("waited in vain for %r, got %r" % (wanted, got))
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                break
            got += chunk
        self.assertEqual(got, wanted)

    def live(self, args, open_input, expected_parts, pieces, tail):
        command = OPTIONS.emulator + [OPTIONS.exe] + args
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as quorl:
            feed = open_input(quorl)
            try:
                for piece, shown in zip(pieces, expected_parts):
                    feed.write(piece)
                    feed.flush()
                    # Shown while the input is still open: nothing more is
                    # sent until it is.
                    self.read_until(quorl.stdout, shown)
            except BaseException:
                quorl.kill()
                feed.close()
                raise
            feed.write(tail)
            feed.close()
            rest = quorl.stdout.read()
            err = quorl.stderr.read()
            status = quorl.wait(timeout=60)
        return rest, err, status


class LiveInput(Live):
    """Records from a pipe or a FIFO show as they arrive, not when a block
    is full or the input ends."""
    REC = record(7, b"FROM", b"TO", 0, 42, b"TITLE")
    ROW = b"       7 FROM     TO       01/01 00:00     42 TITLE\n"

    def check_live(self, args, open_input, name):
        heading = listing(name, [])[:-len(b"\n  0 entries listed.\n")]
        # The heading before any record; then each record as it is whole,
        # the second arriving in two pieces.
        pieces = [b"", self.REC + self.REC[:50], self.REC[50:] + self.REC * 2]
        shown = [heading, self.ROW, self.ROW * 3]
        rest, err, status = self.live(args, open_input, shown, pieces, self.REC[:10])
        self.assertEqual(rest, b"\n  4 entries listed.\n")
        self.assertEqual(err, partial_message(name, 10))
        self.assertEqual(status, 0)

    def test_standard_input_from_a_pipe(self):
        self.check_live(["-"], lambda quorl: quorl.stdin, b"-")

    @unittest.skipUnless(hasattr(os, "mkfifo"), "needs a FIFO")
    def test_a_fifo(self):
        path = os.path.join(self.dir.name, "live.dir")
        os.mkfifo(path)

        def open_fifo(quorl):
            quorl.stdin.close()
            return open(path, "wb", buffering=0)
        self.check_live(["live.dir"], open_fifo, b"live.dir")

    def test_exports_too(self):
        lines_ = self.run_quorl(b"--json", self.file("three.dir", self.REC * 3)).stdout.splitlines(True)
        rest, err, status = self.live(["--json", "-"], lambda quorl: quorl.stdin, [lines_[0], lines_[1] + lines_[2]],
                                      [self.REC, self.REC * 2], b"")
        self.assertEqual((rest, err, status), (b"", b"", 0))


class LiveInputGuessed(Live):
    """With --codepage auto the page is guessed from the first 1,024
    records: live input shows the heading at once, and the rows once they
    have come, or the input has ended."""

    def test_rows_wait_for_1024_records_then_flow(self):
        rec = record(7, "Иванов".encode("cp866"), b"TO", 0, 42, "Протокол".encode("cp866"))
        row = "       7 Иванов   TO       01/01 00:00     42 Протокол\n".encode()
        heading = listing(b"-", [])[:-len(b"\n  0 entries listed.\n")]
        command = OPTIONS.emulator + [OPTIONS.exe, "--codepage", "auto", "--utf8", "-"]
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as quorl:
            try:
                # The heading depends on no page: it shows before any record.
                self.read_until(quorl.stdout, heading)
                quorl.stdin.write(rec * 1000)
                quorl.stdin.flush()
                ready, _, _ = select.select([quorl.stdout], [], [], 1)
                self.assertEqual(ready, [], "rows shown before the page was guessed")
                quorl.stdin.write(rec * 24)
                quorl.stdin.flush()
                self.read_until(quorl.stdout, row * 1024)
                quorl.stdin.write(rec)
                quorl.stdin.flush()
                self.read_until(quorl.stdout, row)
            except BaseException:
                quorl.kill()
                raise
            quorl.stdin.close()
            rest = quorl.stdout.read()
            err = quorl.stderr.read()
            status = quorl.wait(timeout=60)
        self.assertEqual(rest, b"\n  1025 entries listed.\n")
        # The guess rests on whole records, up to the first with which it
        # has 768 letter pairs with a letter beyond ASCII: 48 of 16 pairs
        # each, in which the two letters of "Протокол" that MIK reads
        # otherwise (р, т) tell the pages apart.
        self.assertEqual(err, b"quorl: '-': code page 866 (Cyrillic), guessed from 96 letters\n")
        self.assertEqual(status, 0)

    def test_input_that_ends_sooner_shows_at_its_end(self):
        rec = record(7, "Иванов".encode("cp866"), b"TO", 0, 42, b"")
        rest, err, status = self.live(["--codepage", "auto", "--json", "-"], lambda quorl: quorl.stdin, [], [],
                                      rec * 3)
        self.assertEqual(rest, self.run_quorl(b"--codepage", b"866", b"--json", self.file("r.dir", rec * 3)).stdout)
        self.assertEqual(status, 0)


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

    def test_the_manual_and_the_readme_show_the_sample_as_it_lists(self):
        with open(os.path.join(self.ROOT, "sample.txt"), "rb") as f:
            expected = f.read()
        with open(os.path.join(self.ROOT, "..", "man", "quorl.1.in"), "rb") as f:
            page = f.read()
        start = page.index(b"$ quorl examples/sample.dir\n") + len(b"$ quorl examples/sample.dir\n")
        shown = page[start:page.index(b".fi\n", start)]
        self.assertEqual(shown.replace(b"\\-", b"-").replace(b"\\(aq", b"'"), expected)
        with open(os.path.join(self.ROOT, "..", "README.md"), "rb") as f:
            readme = f.read()
        start = readme.index(b"$ quorl examples/sample.dir\n") + len(b"$ quorl examples/sample.dir\n")
        self.assertEqual(readme[start:readme.index(b"```", start)], expected)


if __name__ == "__main__":
    main()
