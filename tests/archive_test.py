#!/usr/bin/env python3
"""Archives: --each over many files and folders of them, the exports'
file and codepage fields, -o over many files, --summary, and on Windows
the patterns cmd leaves to the program; run on the built quorl as a user
would.

    archive_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import unittest

from harness import (OPTIONS, Quorl, cannot_open, listing, lines, main, openpyxl_module, partial_message, record,
                     time_text, workbook_sheets)

POSIX = not OPTIONS.crlf
# The separator the walk joins names with: on Windows, '\' unless the
# argument was typed with '/'.
SEP = b"/" if POSIX else b"\\"

# Records as files were kept: each field holds leftover bytes of an older
# text after its NUL, which no output but --raw shows.
KEPT = [
    record(0x1A, b"ALICE\0OLDNAME", b"BOB\0\xff\xfe", 668942813, 1024, b"Minutes\0of an older title"),
    record(0x2B, b"BOB\0\x01\x02", b"ALICE\0ZZ", 669056530, -5, b"Re: Minutes\0\xb3\xb3"),
    record(0x3C, b"CAROL", b"ALL\0old", 700000000, 42, b"Nightly backup\0x"),
]


# Where each field starts in a record, as src/dir_entry.hpp names them.
FILE_NO_AT, SIZE_AT, TITLE_AT, FROM_AT, TO_AT, TIME_AT = 0, 4, 8, 48, 68, 108


def number(data, at, signed=False):
    return int.from_bytes(data[at:at + 4], "little", signed=signed)


def row(data):
    """The listing's row of a record, by the printf rule."""
    file_no, size, title, from_, to, t = (number(data, FILE_NO_AT), number(data, SIZE_AT, True),
                                          data[TITLE_AT:FROM_AT], data[FROM_AT:TO_AT], data[TO_AT:TIME_AT],
                                          number(data, TIME_AT, True))
    text = lambda field, width: field.split(b"\0")[0][:width]  # noqa: E731
    return b"%8x %-8s %-8s %s %6d %s\n" % (file_no, text(from_, 8), text(to, 8), time_text(t), size,
                                           text(title, 33))


def files_line(entries, files):
    return b"\n  %d entries listed in %d %s.\n" % (entries, files, b"file" if files == 1 else b"files")


class Archive(Quorl):
    def folder(self, *parts):
        path = os.path.join(self.dir.name, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def tree(self):
        """A file area's archive: files and folders merged by name, names in
        any case, files that are no directory files beside them. Returns the
        directory files in the order the walk finds them, with their records."""
        self.folder("arch", "sub", "deeper")
        self.folder("arch", "Zeta")
        self.folder("arch", "empty")
        layout = [
            ("arch/B.DIR", KEPT[:1]),
            ("arch/Zeta/z.dir", KEPT[2:]),
            ("arch/a.dir", KEPT[:2]),
            ("arch/c.Dir", []),
            ("arch/sub/deeper/d.dir", KEPT),
            ("arch/sub/m.dir", KEPT[1:2]),
            ("arch/sub.dir", KEPT[2:]),
        ]
        for name, records in layout:
            self.file(name, b"".join(records))
        self.file("arch/notes.txt", b"not a directory file")
        self.file("arch/dir", b"no extension")
        self.file("arch/x.dirx", b"another extension")
        return [(name.encode().replace(b"/", SEP), records) for name, records in layout]


class EachListing(Archive):
    def test_files_in_the_order_given_then_the_count_of_all(self):
        a = self.file("a.dir", b"".join(KEPT))
        b = self.file("b.dir", KEPT[1])
        expected = listing(b, [row(KEPT[1])]) + listing(a, [row(r) for r in KEPT]) + files_line(4, 2)
        self.check([b"--each", b, a], expected, 0)
        # One file is listed exactly as without --each; options after the
        # first file are files too.
        self.check([b"--each", a], listing(a, [row(r) for r in KEPT]), 0)
        self.check([b"--each", a, b"--json"], listing(a, [row(r) for r in KEPT]) + b"File <--json> does not exist.\n"
                   + files_line(3, 1), 254, stderr=cannot_open(b"--json"))
        # The same file twice is listed twice.
        self.check([b"--each", b, b], listing(b, [row(KEPT[1])]) * 2 + files_line(2, 2), 0)

    def test_a_folder_tree_in_name_order(self):
        found = self.tree()
        expected = b"".join(listing(name, [row(r) for r in records]) for name, records in found)
        # A folder within holding none is no news: only a folder given is told.
        self.check([b"--each", b"arch"], expected + files_line(9, len(found)), 0)
        # A folder typed with a separator at its end gets no second one.
        if POSIX:
            self.check([b"--each", b"arch/"], expected + files_line(9, len(found)), 0)

    def test_a_folder_with_no_directory_file_is_told(self):
        self.folder("empty", "inner")
        self.file("empty/inner/readme.txt", b"x")
        a = self.file("a.dir", KEPT[0])
        # One file found: its listing alone, as without --each.
        self.check([b"--each", b"empty", a], listing(a, [row(KEPT[0])]), 0,
                   stderr=b"quorl: 'empty' holds no directory file (no name ending in .dir)\n")

    def test_a_missing_file_in_the_middle(self):
        a = self.file("a.dir", KEPT[0])
        c = self.file("c.dir", KEPT[2] + b"cut")
        expected = (listing(a, [row(KEPT[0])]) + b"File <missing.dir> does not exist.\n" +
                    listing(c, [row(KEPT[2])]) + files_line(2, 2))
        self.check([b"--each", a, b"missing.dir", c], expected, 254,
                   stderr=cannot_open(b"missing.dir") + partial_message(c, 3))
        # The exports: the others' records, the failure told.
        done = self.run_quorl(b"--each", b"--json", a, b"missing.dir", c)
        self.assertEqual((done.stdout.count(b"\n"), done.returncode), (2, 254))
        self.assertEqual(done.stderr, lines(cannot_open(b"missing.dir") + partial_message(c, 3)))

    @unittest.skipUnless(POSIX and sys.platform.startswith("linux"), "needs /proc")
    def test_the_status_is_that_of_the_first_file_not_listed(self):
        a = self.file("a.dir", KEPT[0])
        mem = b"/proc/self/mem"
        read_failed = b"quorl: cannot read '/proc/self/mem': Input/output error\n"
        for args, status, stderr in [([mem, b"missing.dir"], 255, read_failed + cannot_open(b"missing.dir")),
                                     ([b"missing.dir", mem], 254, cannot_open(b"missing.dir") + read_failed),
                                     ([a, a], 0, b"")]:
            with self.subTest(args=args):
                done = self.run_quorl(b"--each", *args)
                self.assertEqual((done.stderr, done.returncode), (stderr, status))

    @unittest.skipUnless(POSIX, "names with newlines and bytes that are no UTF-8 are POSIX names")
    def test_names_with_spaces_newlines_and_bytes_that_are_no_utf8(self):
        self.folder("odd folder")
        names = [b"odd folder/a b.dir", b"odd folder/line\nbreak.dir", b"odd folder/\xff\xfe.dir"]
        for name in names:
            with open(os.path.join(os.fsencode(self.dir.name), name), "wb") as f:
                f.write(KEPT[0])
        expected = b"".join(listing(n, [row(KEPT[0])]) for n in sorted(names))
        self.check([b"--each", b"odd folder"], expected + files_line(3, 3), 0)
        self.check([b"--each"] + names, b"".join(listing(n, [row(KEPT[0])]) for n in names) + files_line(3, 3), 0)

    @unittest.skipUnless(POSIX, "needs symbolic links")
    def test_links_to_folders_are_not_followed(self):
        self.folder("arch", "sub")
        self.file("arch/sub/a.dir", KEPT[0])
        os.symlink("..", os.path.join(self.dir.name, "arch", "sub", "up"))
        os.symlink("a.dir", os.path.join(self.dir.name, "arch", "sub", "link.dir"))
        self.check([b"--each", b"arch"], listing(b"arch/sub/a.dir", [row(KEPT[0])]) +
                   listing(b"arch/sub/link.dir", [row(KEPT[0])]) + files_line(2, 2), 0)

    @unittest.skipUnless(POSIX and hasattr(os, "geteuid"), "needs POSIX users")
    def test_a_folder_that_cannot_be_read_is_told_and_the_rest_listed(self):
        self.folder("arch", "locked")
        self.file("arch/a.dir", KEPT[0])
        os.chmod(os.path.join(self.dir.name, "arch", "locked"), 0)
        self.addCleanup(os.chmod, os.path.join(self.dir.name, "arch", "locked"), 0o755)
        drop = None
        if os.geteuid() == 0:
            # root reads any folder: run quorl as nobody, in a folder it may enter.
            for folder in [self.dir.name, os.path.join(self.dir.name, "arch")]:
                os.chmod(folder, 0o755)

            def drop():
                os.setgid(65534)
                os.setuid(65534)
        for args, stdout in [([], listing(b"arch/a.dir", [row(KEPT[0])])),
                             ([b"--summary", b"--csv"], None)]:
            with self.subTest(args=args):
                done = subprocess.run(OPTIONS.emulator + [OPTIONS.exe, "--each"] + [os.fsdecode(a) for a in args] +
                                      ["arch"], cwd=self.dir.name, capture_output=True, stdin=subprocess.DEVNULL,
                                      preexec_fn=drop, timeout=120)
                self.assertEqual((done.stderr, done.returncode), (cannot_open(b"arch/locked", "Permission denied"), 254))
                if stdout is not None:
                    self.assertEqual(done.stdout, stdout)
                else:
                    # The folder has its row in the per-file table.
                    self.assertIn(b'"arch/locked",0,0,0,,,"","",0,"cannot open: Permission denied"\r\n', done.stdout)

    def test_standard_input_among_the_files(self):
        a = self.file("a.dir", KEPT[0])
        self.check([b"--each", a, b"-"], listing(a, [row(KEPT[0])]) + listing(b"-", [row(KEPT[1])]) +
                   files_line(2, 2), 0, stdin=self.piped(KEPT[1]))

    def test_guess_gives_a_ranking_for_each_file(self):
        a = self.file("a.dir", KEPT[0])
        ru = self.file("ru.dir", record(1, "Иванов".encode("cp866"), b"ALL", 0, 1, "Протокол".encode("cp866")))
        done = self.run_quorl(b"--guess", b"--each", a, ru)
        out = done.stdout.replace(b"\r\n", b"\n").split(b"\n")
        self.assertEqual(out[0], b"'a.dir' holds no text beyond ASCII: every code page reads it alike")
        self.assertEqual(out[1], b"Code pages that read 'ru.dir' differently, best first "
                                 b"(fit: nats a letter pair in the language read; lower fits better)")
        self.assertRegex(out[2], rb"^  \d\.\d+  866 \(Cyrillic\)")
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        # With --json, one object a line, one line a file, and -o takes them whole.
        self.check([b"--guess", b"--json", b"--each", b"-o", b"g.jsonl", a, ru], b"", 0)
        with open(os.path.join(self.dir.name, "g.jsonl"), "rb") as f:
            got = [json.loads(line) for line in f.read().split(b"\n")[:-1]]
        self.assertEqual([(g["file"], g["page"]) for g in got], [("a.dir", None), ("ru.dir", "866")])


def json_prefix(name, page=b"437", guess=b"given"):
    return b'{"file":"%s","codepage":"%s","guess":"%s",' % (name.replace(b"\\", b"\\\\"), page, guess)


class EachExports(Archive):
    def test_exact_bytes(self):
        a = self.file("a.dir", KEPT[0])
        b = self.file("b.dir", KEPT[1] + KEPT[2])
        self.check([b"--each", b"--json", a, b],
                   b'{"file":"a.dir","codepage":"437","guess":"given","record":0,"file_no":26,"from":"ALICE","to":"BOB",'
                   b'"time":"1991-03-14T09:26:53Z","unix_time":668942813,"size":1024,"title":"Minutes"}\n'
                   b'{"file":"b.dir","codepage":"437","guess":"given","record":0,"file_no":43,"from":"BOB","to":"ALICE",'
                   b'"time":"1991-03-15T17:02:10Z","unix_time":669056530,"size":-5,"title":"Re: Minutes"}\n'
                   b'{"file":"b.dir","codepage":"437","guess":"given","record":1,"file_no":60,"from":"CAROL","to":"ALL",'
                   b'"time":"1992-03-07T20:26:40Z","unix_time":700000000,"size":42,"title":"Nightly backup"}\n',
                   0, binary=True)
        self.check([b"--each", b"--csv", a, b],
                   b"file,codepage,guess,record,file_no,from,to,time,unix_time,size,title\r\n"
                   b'"a.dir","437","given",0,26,"ALICE","BOB",1991-03-14T09:26:53Z,668942813,1024,"Minutes"\r\n'
                   b'"b.dir","437","given",0,43,"BOB","ALICE",1991-03-15T17:02:10Z,669056530,-5,"Re: Minutes"\r\n'
                   b'"b.dir","437","given",1,60,"CAROL","ALL",1992-03-07T20:26:40Z,700000000,42,"Nightly backup"\r\n',
                   0, binary=True)

    def each_line_is_the_files_with_its_fields_first(self, options, found, page=b"437"):
        """The export of --each is each file's export, each line with its
        file and page first, the CSV header once."""
        done = self.run_quorl(b"--each", *options, b"arch")
        expected = b""
        csv = b"--csv" in options
        for name, _ in found:
            alone = self.run_quorl(*options, name.replace(SEP, b"/")).stdout
            if csv:
                header, _, alone = alone.partition(b"\r\n")
                sep = b";" if b";" in header[:8] else b","
                if not expected:
                    expected = header.replace(b"record", b"file%scodepage%sguess%srecord" % (sep, sep, sep), 1) + b"\r\n"
                expected += b"".join(b'"%s"%s"%s"%s"given"%s' % (name, sep, page, sep, sep) + line + b"\r\n"
                                     for line in alone.split(b"\r\n")[:-1])
            else:
                expected += b"".join(json_prefix(name, page) + line[1:] + b"\n" for line in alone.split(b"\n")[:-1])
        self.assertEqual((done.stdout, done.stderr, done.returncode), (expected, b"", 0))

    def test_every_form_of_the_exports(self):
        found = self.tree()
        for options in [[b"--json"], [b"--json", b"--raw"], [b"--csv"], [b"--csv", b"--raw", b"--separator", b";"],
                        [b"--csv", b"--bom"], [b"--csv", b"--escape-formulas"]]:
            with self.subTest(options=options):
                if b"--bom" in options:
                    done = self.run_quorl(b"--each", *options, b"arch")
                    self.assertTrue(done.stdout.startswith(b"\xef\xbb\xbffile,codepage,guess,record,"))
                    self.assertEqual(done.stdout.count(b"\xef\xbb\xbf"), 1)
                    continue
                self.each_line_is_the_files_with_its_fields_first(options, found)
        self.each_line_is_the_files_with_its_fields_first([b"--codepage", b"MIK", b"--json"], found, b"MIK")
        self.each_line_is_the_files_with_its_fields_first([b"--codepage", b"cp866", b"--csv"], found, b"866")

    def test_names_are_quoted_and_escaped_as_text_is(self):
        # (name, its JSON string, its CSV field with --escape-formulas); a
        # double quote and a backslash are in POSIX names alone.
        cases = [(b"=SUM(1).dir", b'"=SUM(1).dir"', b"\"'=SUM(1).dir\""),
                 (b"-minus.dir", b'"-minus.dir"', b"\"'-minus.dir\""),
                 (b"with space.dir", b'"with space.dir"', b'"with space.dir"')]
        if POSIX:
            cases += [(b'say "hi".dir', b'"say \\"hi\\".dir"', b'"say ""hi"".dir"'),
                      (b"back\\slash.dir", b'"back\\\\slash.dir"', b'"back\\slash.dir"')]
        names = [name for name, _, _ in cases]
        for name in names:
            self.file(name.decode(), KEPT[0])
        done = self.run_quorl(b"--each", b"--json", b"--", *names)
        self.assertEqual(done.returncode, 0)
        self.assertEqual([line[:line.index(b',"codepage"')] for line in done.stdout.split(b"\n")[:-1]],
                         [b'{"file":' + json for _, json, _ in cases])
        done = self.run_quorl(b"--each", b"--csv", b"--escape-formulas", b"--", *names)
        self.assertEqual([line[:line.index(b',"437"')] for line in done.stdout.split(b"\r\n")[1:-1]],
                         [field for _, _, field in cases])

    @unittest.skipUnless(POSIX, "newlines and bytes that are no UTF-8 are POSIX names")
    def test_names_with_newlines_controls_and_bytes_that_are_no_utf8(self):
        names = [b"line\nbreak.dir", b"\xff\xfeold.dir", b"esc\x1b\xc2\x9b.dir", b"ok \xc3\xa9.dir"]
        for name in names:
            with open(os.path.join(os.fsencode(self.dir.name), name), "wb") as f:
                f.write(KEPT[0] * 2)
        done = self.run_quorl(b"--each", b"--json", *names)
        self.assertEqual([line[:line.index(b',"codepage"')] for line in done.stdout.split(b"\n")[:-1]][::2],
                         [b'{"file":"line\\nbreak.dir"', b'{"file":"\xef\xbf\xbdFF\xef\xbf\xbdFEold.dir"',
                          b'{"file":"esc\\u001b\\u009b.dir"', b'{"file":"ok \xc3\xa9.dir"'])
        # Told once for the name, whatever its records.
        told = b"quorl: the name '\xff\xfeold.dir' is not UTF-8: in the file field each byte of it that is not is U+FFFD and its two hex digits\n"
        self.assertEqual((done.stderr, done.returncode), (told, 0))
        done = self.run_quorl(b"--each", b"--csv", *names)
        self.assertEqual([line[:line.index(b',"437"')] for line in done.stdout.split(b"\r\n")[1:-1]][::2],
                         [b'"line\nbreak.dir"', b'"\xef\xbf\xbdFF\xef\xbf\xbdFEold.dir"', b'"esc\x1b\xc2\x9b.dir"',
                          b'"ok \xc3\xa9.dir"'])
        self.assertEqual((done.stderr, done.returncode), (told, 0))

    def test_auto_guesses_each_file_on_its_own(self):
        from dirfile import records_from_table
        ru = self.file("ru.dir", b"".join(records_from_table(
            ["1\tИванов\tВсем\t0\t1\tПротокол собрания", "2\tПетрова\tБухгалтерия\t0\t2\tОтчёт за март"], "866")))
        gr = self.file("gr.dir", b"".join(records_from_table(
            ["1\tΓιώργος\tΌλοι\t0\t1\tΠρακτικά της συνεδρίασης", "2\tΜαρία\tΛογιστήριο\t0\t2\tΕτήσια έκθεση"], "737")))
        en = self.file("en.dir", KEPT[0])
        for option, split, prefix in [(b"--json", b"\n", lambda n, p, g: json_prefix(n, p, g)),
                                      (b"--csv", b"\r\n", lambda n, p, g: b'"%s","%s","%s",' % (n, p, g))]:
            with self.subTest(option=option):
                done = self.run_quorl(b"--each", b"--codepage", b"auto", option, ru, en, gr)
                expected = b""
                for name, page, guess in [(ru, b"866", b"sure"), (en, b"437", b"ascii"), (gr, b"737", b"sure")]:
                    alone = self.run_quorl(b"--codepage", page, option, name).stdout.split(split)[:-1]
                    if option == b"--csv":
                        expected = expected or alone[0].replace(b"record", b"file,codepage,guess,record") + split
                        alone = alone[1:]
                    expected += b"".join(prefix(name, page, guess) + (line[1:] if option == b"--json" else line) + split
                                         for line in alone)
                self.assertEqual(done.stdout, expected)
                self.assertRegex(done.stderr, rb"^quorl: 'ru.dir': code page 866 \(Cyrillic\), guessed from \d+ "
                                              rb"letters\r?\nquorl: 'gr.dir': code page 737 \(Greek\), guessed from "
                                              rb"\d+ letters\r?\n$")
                self.assertEqual(done.returncode, 0)


class EachOutputFile(Archive):
    OLD = b"what FILE held before\n"

    def read(self, name):
        with open(os.path.join(self.dir.name, name), "rb") as f:
            return f.read()

    def test_written_whole(self):
        found = self.tree()
        for options in [[], [b"--json"], [b"--csv"], [b"--summary"]]:
            with self.subTest(options=options):
                self.file("out.txt", self.OLD)
                piped = self.run_quorl(b"--each", *options, b"arch")
                self.check([b"--each", b"-o", b"out.txt"] + options + [b"arch"], b"", 0)
                self.assertEqual(self.read("out.txt"), piped.stdout)
                self.assertEqual(len(found), 7)

    def test_what_could_be_read_when_a_file_was_not(self):
        # FILE holds what standard output holds, the files that could not
        # be read left out (or, in the per-file table, told in their rows),
        # and a last line says what it lacks.
        a = self.file("a.dir", KEPT[0])
        self.file("empty.dir", b"")
        for options in [[], [b"--json"], [b"--csv"], [b"--summary"], [b"--summary", b"--json"],
                        [b"--summary", b"--csv"]]:
            for args, lacking in [([b"missing.dir", a, b"gone.dir"], b"the 2 files"),
                                  ([b"missing.dir"], b"the file")]:
                with self.subTest(options=options, args=args):
                    self.file("out.txt", self.OLD)
                    piped = self.run_quorl(b"--each", *options, *args)
                    done = self.run_quorl(b"--each", b"-o", b"out.txt", *options, *args)
                    told = b"".join(cannot_open(n) for n in args if n != a)
                    self.assertEqual(piped.stderr, lines(told))
                    self.assertEqual((done.stdout, done.stderr, done.returncode),
                                     (b"", lines(told + b"quorl: 'out.txt' was written without " + lacking +
                                                 b" that could not be read\n"), 254))
                    self.assertEqual(self.read("out.txt"), piped.stdout)
                    self.assertEqual([n for n in os.listdir(self.dir.name) if n.startswith(".quorl-")], [])

    def test_a_single_file_not_read_leaves_file_as_it_was(self):
        for args in [[b"missing.dir"], [b"--json", b"missing.dir"], [b"--xlsx", b"missing.dir"]]:
            with self.subTest(args=args):
                self.file("out.txt", self.OLD)
                done = self.run_quorl(b"-o", b"out.txt", *args)
                self.assertEqual((done.stderr, done.returncode), (lines(cannot_open(b"missing.dir")), 254))
                self.assertEqual(self.read("out.txt"), self.OLD)

    def test_an_input_that_is_the_output_file(self):
        a = self.file("a.dir", KEPT[0])
        b = self.file("b.dir", KEPT[1])
        # Refused wherever it stands, the other files tried, every failure told.
        for order in [[a, b, b"missing.dir"], [b, a, b"missing.dir"]]:
            with self.subTest(order=order):
                done = self.run_quorl(b"--each", b"--json", b"-o", b"b.dir", *order)
                self.assertEqual((done.stdout, done.returncode), (b"", 255))
                self.assertEqual(done.stderr, lines(b"quorl: 'b.dir' is the input file; it was left as it is\n" +
                                                    cannot_open(b"missing.dir")))
                self.assertEqual(self.read("b.dir"), KEPT[1])
                self.assertEqual([n for n in os.listdir(self.dir.name) if n.startswith(".quorl-")], [])


class EachFindsNothing(Archive):
    """A run that finds no file writes that run's empty result, to standard
    output and to -o FILE alike: FILE never keeps an earlier run's bytes."""
    OLD = b"yesterday's records\n"
    HEADER = b"file,codepage,guess,record,file_no,from,to,time,unix_time,size,title\r\n"
    TABLE = b"file,bytes,records,tail_bytes,first,last,codepage,guess,letters,error\r\n"

    def test_the_empty_result_of_each_form(self):
        self.folder("empty")
        told = b"quorl: 'empty' holds no directory file (no name ending in .dir)\n"
        for options, result, binary in [
            ([], files_line(0, 0), False),
            ([b"--json"], b"", True),
            ([b"--csv"], self.HEADER, True),
            ([b"--csv", b"--bom", b"--separator", b";"], b"\xef\xbb\xbf" + self.HEADER.replace(b",", b";"), True),
            ([b"--summary"], Summary.HEADING + b"        0  -           -                 0 files\n", False),
            ([b"--summary", b"--json"], b"", True),
            ([b"--summary", b"--csv"], self.TABLE, True),
        ]:
            with self.subTest(options=options):
                self.check([b"--each"] + options + [b"empty"], result, 0, stderr=told, binary=binary)
                self.file("out.txt", self.OLD)
                self.check([b"--each", b"-o", b"out.txt"] + options + [b"empty"], b"", 0, stderr=told)
                with open(os.path.join(self.dir.name, "out.txt"), "rb") as f:
                    self.assertEqual(f.read(), result if binary else lines(result))


@unittest.skipUnless(POSIX, "FIFOs, sockets and device links are POSIX's")
class WhatTheWalkOpens(Archive):
    """A folder's walk reads regular files alone: a FIFO would wait for a
    writer for ever, a link to /dev/zero never end."""

    def odd_folder(self):
        import socket
        self.folder("arch")
        self.file("arch/a.dir", KEPT[0])
        self.file("arch/e.dir", KEPT[1])
        os.mkfifo(os.path.join(self.dir.name, "arch", "b.dir"))
        os.symlink("/dev/zero", os.path.join(self.dir.name, "arch", "c.dir"))
        s = socket.socket(socket.AF_UNIX)
        self.addCleanup(s.close)
        s.bind(os.path.join(self.dir.name, "arch", "d.dir"))
        return b"".join(b"quorl: 'arch/%s.dir': not a regular file: skipped\n" % n for n in [b"b", b"c", b"d"])

    def test_anything_but_a_file_is_told_and_skipped(self):
        told = self.odd_folder()
        a, e = KEPT[0], KEPT[1]
        for options, expected in [
            ([], listing(b"arch/a.dir", [row(a)]) + listing(b"arch/e.dir", [row(e)]) + files_line(2, 2)),
            ([b"--summary"], Summary.HEADING + summary_row(1, time_text_iso(number(a, TIME_AT)),
                                                           time_text_iso(number(a, TIME_AT)), b"437", b"arch/a.dir") +
             summary_row(1, time_text_iso(number(e, TIME_AT)), time_text_iso(number(e, TIME_AT)), b"437",
                         b"arch/e.dir") +
             b"        2  %s  %s        2 files\n" % (time_text_iso(number(a, TIME_AT)),
                                                     time_text_iso(number(e, TIME_AT)))),
        ]:
            with self.subTest(options=options):
                self.check([b"--each"] + options + [b"arch"], expected, 255, stderr=told)
        done = self.run_quorl(b"--each", b"--json", b"arch")
        self.assertEqual([json.loads(line)["file"] for line in done.stdout.splitlines()], ["arch/a.dir", "arch/e.dir"])
        self.assertEqual((done.stderr, done.returncode), (told, 255))
        # The per-file table has a row for each file met, the skipped ones
        # with why; and -o FILE holds it all.
        skipped = {"bytes": 0, "records": 0, "tail_bytes": 0, "first": None, "last": None, "codepage": "",
                   "guess": "", "letters": 0, "error": "not a regular file: skipped"}
        done = self.run_quorl(b"--each", b"--summary", b"--json", b"-o", b"t.jsonl", b"arch")
        self.assertEqual((done.stdout, done.returncode), (b"", 255))
        self.assertEqual(done.stderr, told + b"quorl: 't.jsonl' was written without the 3 files that could not be "
                                             b"read\n")
        with open(os.path.join(self.dir.name, "t.jsonl"), "rb") as f:
            rows = [json.loads(line) for line in f]
        self.assertEqual([r["file"] for r in rows], ["arch/%s.dir" % n for n in "abcde"])
        self.assertEqual([rows[i] for i in (1, 2, 3)],
                         [dict(file="arch/%s.dir" % n, **skipped) for n in "bcd"])

    def test_a_fifo_named_by_the_user_is_still_read(self):
        import threading
        fifo = os.path.join(self.dir.name, "live.dir")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as f:
                f.write(KEPT[0])

        writer = threading.Thread(target=feed)
        writer.start()
        self.check([b"--each", b"live.dir"], listing(b"live.dir", [row(KEPT[0])]), 0)
        writer.join()


@unittest.skipUnless(POSIX, "a path of 3,000 bytes is longer than Windows takes by default")
class LongNames(Archive):
    def test_a_3000_byte_path_in_every_export(self):
        parts = ["d" * 250] * 12
        self.folder("long", *parts)
        name = "/".join(["long"] + parts + ["x.dir"])
        self.file(name, KEPT[0])
        self.assertGreater(len(name), 3000)
        done = self.run_quorl(b"--each", b"--json", b"long")
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        self.assertEqual(json.loads(done.stdout)["file"], name)
        for options in [[b"--csv"], [b"--csv", b"--separator", b"tab", b"--raw"]]:
            with self.subTest(options=options):
                done = self.run_quorl(b"--each", *options, b"long")
                self.assertEqual((done.stderr, done.returncode), (b"", 0))
                import csv
                import io
                rows = list(csv.reader(io.StringIO(done.stdout.decode()), delimiter="," if len(options) == 1 else "\t"))
                self.assertEqual(rows[1][0], name)


def summary_row(records, first, last, page, name, guess=None):
    guess_column = b"" if guess is None else b"%-6s  " % guess
    return b"%9d  %-10s  %-10s  %-4s  %s%s\n" % (records, first, last, page, guess_column, name)


class Summary(Archive):
    HEADING = b"  Records  First       Last        Page  File\n"

    def test_exact_table(self):
        found = self.tree()
        rows = []
        for name, records in found:
            if records:
                times = [number(r, TIME_AT, True) for r in records]
                first, last = (time_text_iso(min(times)), time_text_iso(max(times)))
            else:
                first = last = b"-"
            rows.append(summary_row(len(records), first, last, b"437", name))
        total = b"%9d  %-10s  %-10s  %-4s  %d files\n" % (9, b"1991-03-14", b"1992-03-07", b"", len(found))
        self.check([b"--summary", b"arch"], self.HEADING + b"".join(rows) + total, 0)
        self.assertEqual(b"        0  -           -           437   arch" + SEP + b"c.Dir\n", rows[3])
        # --each changes nothing; the files are listed in the order given.
        self.check([b"--summary", b"--each", b"arch"], self.HEADING + b"".join(rows) + total, 0)

    def test_exact_bytes_of_a_small_archive(self):
        a = self.file("a.dir", KEPT[0] + KEPT[2] + b"cut")
        b = self.file("b.dir", KEPT[1])
        self.check([b"--summary", a, b"missing.dir", b],
                   b"  Records  First       Last        Page  File\n"
                   b"        2  1991-03-14  1992-03-07  437   a.dir\n"
                   b"        1  1991-03-15  1991-03-15  437   b.dir\n"
                   b"        3  1991-03-14  1992-03-07        2 files\n", 254,
                   stderr=partial_message(a, 3) + cannot_open(b"missing.dir"))
        self.check([b"--summary", b"--codepage", b"866", b], b"  Records  First       Last        Page  File\n"
                   b"        1  1991-03-15  1991-03-15  866   b.dir\n"
                   b"        1  1991-03-15  1991-03-15        1 file\n", 0)

    def test_auto_says_how_sure_each_guess_is(self):
        ru = self.file("ru.dir", b"".join(record(n, "Иванов".encode("cp866"), "Всем".encode("cp866"), n * 86400, n,
                                                  "Протокол собрания номер".encode("cp866")) for n in range(20)))
        one = self.file("one.dir", record(1, b"A", b"B", 0, 1, "Noël".encode("cp437")))
        en = self.file("en.dir", KEPT[0])
        self.check([b"--summary", b"--codepage", b"auto", ru, one, en],
                   b"  Records  First       Last        Page  Guess   File\n"
                   b"       20  1970-01-01  1970-01-20  866   sure    ru.dir\n"
                   b"        1  1970-01-01  1970-01-01  437   unsure  one.dir\n"
                   b"        1  1991-03-14  1991-03-14  437   ascii   en.dir\n"
                   b"       22  1970-01-01  1991-03-14                3 files\n", 0)

    def test_refused_with_what_it_does_not_go_with(self):
        for option in [b"--guess", b"--raw"]:
            with self.subTest(option=option):
                self.check([b"--summary", b"--json", option, b"a.dir"] if option == b"--raw" else
                           [b"--summary", option, b"a.dir"], b"", 255,
                           stderr=b"quorl: --summary does not go with %s\n" % option)


def name_bytes(field):
    """A file field's name as bytes, by the rule the README states: each
    U+FFFD and the two hex digits after it are that byte; the rest is UTF-8."""
    first, *escaped = field.split("\ufffd")
    return first.encode() + b"".join(bytes.fromhex(part[:2]) + part[2:].encode() for part in escaped)


def csv_rows(data):
    import csv
    import io
    return list(csv.DictReader(io.StringIO(data.decode("utf-8"), newline="")))


def json_rows(data):
    return [json.loads(line) for line in data.decode("utf-8").split("\n")[:-1]]


# Names as a DOS zip unpacks them on Linux: bytes of page 866, no UTF-8.
@unittest.skipUnless(POSIX, "bytes that are no UTF-8 are POSIX names")
class LosslessNames(Archive):
    # (name, its file field: the UTF-8 text a reader gets)
    CASES = [
        (b"\x88\x83\x90\x9b.DIR", "\ufffd88\ufffd83\ufffd90\ufffd9B.DIR"),
        (b"\x91\x8e\x94\x92.DIR", "\ufffd91\ufffd8E\ufffd94\ufffd92.DIR"),
        (b"ok \xc3\xa9.dir", "ok \u00e9.dir"),                    # UTF-8: as it is
        (b"\xff.dir", "\ufffdFF.dir"),
        (b"\xef\xbf\xbdFF.dir", "\ufffdEF\ufffdBF\ufffdBDFF.dir"),  # a U+FFFD of its own
        (b"\xed\xa0\x80.dir", "\ufffdED\ufffdA0\ufffd80.dir"),      # a lone surrogate's bytes
    ]

    def make(self):
        names = [name for name, _ in self.CASES]
        for name in names:
            with open(os.path.join(os.fsencode(self.dir.name), name), "wb") as f:
                f.write(KEPT[0] + KEPT[1])
        return names

    def test_distinct_and_recovered_in_every_export(self):
        names = self.make()
        want = [field for _, field in self.CASES]
        for options, read in [([b"--json"], json_rows), ([b"--csv"], csv_rows), ([b"--summary", b"--json"], json_rows),
                              ([b"--summary", b"--csv"], csv_rows)]:
            with self.subTest(options=options):
                done = self.run_quorl(b"--each", *options, *names)
                self.assertEqual(done.returncode, 0)
                got = [row["file"] for row in read(done.stdout)]
                if b"--summary" not in options:
                    got = got[::2]  # two records a file
                self.assertEqual(got, want)
                self.assertEqual(len(set(got)), len(names))
                self.assertEqual([name_bytes(field) for field in got], names)
                self.assertEqual(done.stderr.count(b"is not UTF-8"), 4)

    @unittest.skipIf(openpyxl_module() is None, "needs python3-openpyxl")
    def test_distinct_and_recovered_in_the_workbook(self):
        names = self.make()
        want = [field for _, field in self.CASES]
        done = self.run_quorl(b"--xlsx", b"--each", b"-o", b"t.xlsx", *names)
        self.assertEqual((done.stderr.count(b"is not UTF-8"), done.returncode), (4, 0))
        sheets = workbook_sheets(os.path.join(self.dir.name, "t.xlsx"))
        for sheet, step in [("Records", 2), ("Files", 1)]:
            got = [row[0][0] for row in sheets[sheet][1:]][::step]
            self.assertEqual(got, want)
            self.assertEqual([name_bytes(field) for field in got], names)


class GuessPerRecord(Archive):
    def test_each_record_says_how_its_page_was_found(self):
        ru = self.file("ru.dir", b"".join(record(n, "Иванов".encode("cp866"), "Всем".encode("cp866"), n * 86400, n,
                                                  "Протокол собрания номер".encode("cp866")) for n in range(20)))
        one = self.file("one.dir", record(1, b"A", b"B", 0, 1, "Noël".encode("cp437")))
        en = self.file("en.dir", KEPT[0])
        sure, unsure, ascii = [(b"866", b"sure")] * 20, [(b"437", b"unsure")], [(b"437", b"ascii")]
        # (options, each record's page and guess)
        cases = [
            ([b"--codepage", b"auto"], sure + unsure + ascii),
            ([b"--codepage", b"866"], [(b"866", b"given")] * 22),
            ([], [(b"437", b"given")] * 22),
        ]
        for options, want in cases:
            for form, read in [(b"--json", json_rows), (b"--csv", csv_rows)]:
                with self.subTest(options=options, form=form):
                    done = self.run_quorl(b"--each", form, *options, ru, one, en)
                    self.assertEqual(done.returncode, 0)
                    rows = read(done.stdout)
                    self.assertEqual([(r["codepage"].encode(), r["guess"].encode()) for r in rows], want)
                    self.assertEqual([list(r)[:3] for r in rows], [["file", "codepage", "guess"]] * 22)
        # The listing does not change.
        done = self.run_quorl(b"--each", b"--codepage", b"auto", one)
        self.assertNotIn(b"unsure", done.stdout.split(b"\n", 3)[3])


class SummaryTable(Archive):
    FIELDS = ["file", "bytes", "records", "tail_bytes", "first", "last", "codepage", "guess", "letters", "error"]

    def expected(self, name, data, page="437", guess="given"):
        """A file's row, counted from its bytes here."""
        records = [data[i:i + 114] for i in range(0, len(data) - len(data) % 114, 114)]
        times = [number(r, TIME_AT, True) for r in records]
        iso = lambda t: time_text_iso(t, "%Y-%m-%dT%H:%M:%SZ").decode()  # noqa: E731
        return {"file": name.decode(), "bytes": len(data), "records": len(records), "tail_bytes": len(data) % 114,
                "first": iso(min(times)) if times else None, "last": iso(max(times)) if times else None,
                "codepage": page, "guess": guess, "letters": 0, "error": ""}

    def test_a_row_for_every_file(self):
        files = [("a.dir", KEPT[0] + KEPT[2] + b"cut"), ("empty.dir", b""), ("b.dir", KEPT[1]),
                 ("edges.dir", record(1, time=-2**31) + record(2, time=2**31 - 1))]
        names = [self.file(name, data) for name, data in files]
        missing = {"file": "missing.dir", "bytes": 0, "records": 0, "tail_bytes": 0, "first": None, "last": None,
                   "codepage": "", "guess": "", "letters": 0,
                   "error": "cannot open: No such file or directory"}
        want = [self.expected(n, d) for n, (_, d) in zip(names, files)]
        want.insert(1, missing)
        args = names[:1] + [b"missing.dir"] + names[1:]
        stderr = partial_message(names[0], 3) + cannot_open(b"missing.dir")
        done = self.run_quorl(b"--summary", b"--json", *args)
        self.assertEqual((json_rows(done.stdout), done.stderr, done.returncode), (want, lines(stderr), 254))
        self.assertEqual([list(r) for r in json_rows(done.stdout)], [self.FIELDS] * 5)
        done = self.run_quorl(b"--summary", b"--csv", *args)
        self.assertEqual(done.stdout.split(b"\r\n")[0], ",".join(self.FIELDS).encode())
        self.assertEqual((csv_rows(done.stdout), done.stderr, done.returncode),
                         ([{k: "" if v is None else str(v) for k, v in w.items()} for w in want], lines(stderr), 254))

    def test_exact_bytes(self):
        a = self.file("a.dir", KEPT[0] + KEPT[2] + b"cut")
        e = self.file("e.dir", b"")
        self.check([b"--summary", b"--json", a, e],
                   b'{"file":"a.dir","bytes":231,"records":2,"tail_bytes":3,"first":"1991-03-14T09:26:53Z",'
                   b'"last":"1992-03-07T20:26:40Z","codepage":"437","guess":"given","letters":0,"error":""}\n'
                   b'{"file":"e.dir","bytes":0,"records":0,"tail_bytes":0,"first":null,"last":null,"codepage":"437",'
                   b'"guess":"given","letters":0,"error":""}\n', 0, binary=True, stderr=partial_message(a, 3))
        self.check([b"--summary", b"--csv", b"--separator", b";", b"--bom", a, e],
                   b"\xef\xbb\xbffile;bytes;records;tail_bytes;first;last;codepage;guess;letters;error\r\n"
                   b'"a.dir";231;2;3;1991-03-14T09:26:53Z;1992-03-07T20:26:40Z;"437";"given";0;""\r\n'
                   b'"e.dir";0;0;0;;;"437";"given";0;""\r\n', 0, binary=True, stderr=partial_message(a, 3))

    def test_auto_gives_the_guess_and_its_letters(self):
        ru = self.file("ru.dir", b"".join(record(n, "Иванов".encode("cp866"), "Всем".encode("cp866"), n * 86400, n,
                                                  "Протокол собрания номер".encode("cp866")) for n in range(20)))
        en = self.file("en.dir", KEPT[0])
        rows = json_rows(self.run_quorl(b"--summary", b"--json", b"--codepage", b"auto", ru, en).stdout)
        self.assertEqual([(r["codepage"], r["guess"]) for r in rows], [("866", "sure"), ("437", "ascii")])
        self.assertGreater(rows[0]["letters"], 300)
        self.assertEqual(rows[1]["letters"], 0)

    def test_written_whole_through_o(self):
        a = self.file("a.dir", KEPT[0])
        for form in [b"--json", b"--csv"]:
            with self.subTest(form=form):
                piped = self.run_quorl(b"--summary", form, a).stdout
                self.check([b"--summary", form, b"-o", b"t.out", a], b"", 0)
                with open(os.path.join(self.dir.name, "t.out"), "rb") as f:
                    self.assertEqual(f.read(), piped)


def time_text_iso(t, form="%Y-%m-%d"):
    import datetime
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=t)).strftime(form).encode()


@unittest.skipIf(OPTIONS.emulator, "names past what Windows and qemu's argument room take")
class LongNames(Archive):
    """Names of 20,000 and 100,000 bytes (no file has one: each cannot be
    opened) arrive whole in every output that names the file."""

    def test_every_output_writes_the_name_whole(self):
        a = self.file("a.dir", KEPT[0])
        for length in [20000, 100000]:
            name = b"\xff" * (length // 2) + b"n" * (length // 2)
            shown = ("\ufffdFF" * (length // 2) + "n" * (length // 2)).encode()  # the exports' rule
            for options, whole in [([], name), ([b"--json"], None), ([b"--summary", b"--json"], shown),
                                   ([b"--summary", b"--csv"], shown), ([b"--xlsx"], None)]:
                with self.subTest(length=length, options=options):
                    out = "out.xlsx" if options == [b"--xlsx"] else "out"
                    done = self.run_quorl(b"--each", *options, b"-o", out.encode(), a, name)
                    self.assertEqual(done.returncode, 254)
                    self.assertIn(cannot_open(name, "File name too long"), done.stderr)
                    if whole is not None:
                        self.assertIn(whole, self.read(out))
                    if options == [b"--xlsx"]:
                        files = workbook_sheets(os.path.join(self.dir.name, out))["Files"]
                        self.assertEqual([row[0][0] for row in files[1:]], ["a.dir", shown.decode()])

    def read(self, name):
        with open(os.path.join(self.dir.name, name), "rb") as f:
            return f.read()


@unittest.skipIf(POSIX or not shutil.which("script"), "a console of quorl's own is Windows'; needs script(1)")
class OwnConsole(Archive):
    """Under wine started from a terminal, quorl's console holds quorl
    alone, as when files are dropped on quorl.exe. script(1) gives it that
    terminal, so that the rule is really tried."""

    def in_terminal(self, command, stdin=subprocess.DEVNULL):
        line = shlex.join(OPTIONS.emulator + [OPTIONS.exe]) + " " + command
        return subprocess.Popen(["script", "-qec", line, "/dev/null"], cwd=self.dir.name, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def read(self, name):
        with open(os.path.join(self.dir.name, name), "rb") as f:
            return f.read()

    def test_a_command_with_options_or_a_redirected_output_never_waits(self):
        a = self.file("a.dir", KEPT[0])
        for command, options in [("--csv a.dir > out.txt", [b"--csv"]), ("a.dir > out.txt", []),
                                 ("--each a.dir > out.txt", [b"--each"])]:
            with self.subTest(command=command):
                piped = self.run_quorl(*options, a)
                # Standard input stays open and nobody presses a key.
                with self.in_terminal(command, stdin=subprocess.PIPE) as run:
                    run.communicate(timeout=120)
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.read("out.txt"), piped.stdout)
                self.assertNotIn(b"Press any key", self.read("out.txt"))

    def test_a_file_alone_on_the_console_lists_it_and_waits_for_a_key(self):
        self.file("a.dir", KEPT[0])
        with self.in_terminal("a.dir", stdin=subprocess.PIPE) as run:
            seen = b""
            deadline = time.monotonic() + 120
            while b"Press any key to close this window." not in seen and time.monotonic() < deadline:
                chunk = os.read(run.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
            self.assertIn(b"Press any key to close this window.", seen)
            self.assertIsNone(run.poll())
            run.stdin.write(b"x")
            run.stdin.flush()
            run.wait(timeout=60)
        self.assertIn(b"1 entries listed.", seen)


@unittest.skipIf(POSIX, "cmd leaves * and ? to the program on Windows alone")
class WindowsPatterns(Archive):
    def test_patterns_expand_as_dir_shows_them_sorted_by_name(self):
        self.folder("arch")
        for name in ["arch/b.dir", "arch/A.DIR", "arch/c.txt", "top.dir"]:
            self.file(name, KEPT[0])
        rows = [row(KEPT[0])]
        self.check([b"--each", b"arch\\*.dir"], listing(b"arch\\A.DIR", rows) + listing(b"arch\\b.dir", rows) +
                   files_line(2, 2), 0)
        self.check([b"--each", b"arch/?.dir", b"*.dir"], listing(b"arch/A.DIR", rows) + listing(b"arch/b.dir", rows) +
                   listing(b"top.dir", rows) + files_line(3, 3), 0)
        # Matched by the long name alone: Windows also matches "*.dir"
        # through the short names of these.
        for name in ["pat/a.dir", "pat/x.dirt", "pat/notes.directory", "pat/list.dir_old"]:
            self.folder("pat")
            self.file(name, KEPT[0])
        self.check([b"--each", b"pat\\*.dir"], listing(b"pat\\a.dir", rows), 0)
        # A pattern that matches nothing is a file that cannot be opened.
        self.check([b"--each", b"*.none", b"top.dir"], b"File <*.none> does not exist.\n" +
                   listing(b"top.dir", rows) + files_line(1, 1), 254, stderr=cannot_open(b"*.none"))


if __name__ == "__main__":
    main()
