#!/usr/bin/env python3
"""Output on a terminal, run on the built quorl through pseudo-terminals in
raw mode, so the bytes arrive as written: a UTF-8 terminal shows the text as
its code page 437 characters, any other terminal shows ASCII, no byte from
the data or the command line can drive the terminal, and files and pipes
still get the stored bytes.

    terminal_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import os
import subprocess
import sys
import threading
import time
import unittest

import json
import re

import datetime

from harness import (OPTIONS, WINE_ATTEMPTS, Quorl, cannot_open, listing, main, partial_message, record,
                     screen_text, time_text)

try:
    import pty
    import tty
except ImportError:  # not a POSIX system
    pty = None

CONTROLS = bytes(range(0x01, 0x20)) + b"\x7f"
LOCALE_VARIABLES = ["LC_ALL", "LC_CTYPE", "LANG"]
UTF8 = {"LANG": "C.UTF-8"}
PLAIN_LOCALES = [{"LANG": "C"}, {"LC_ALL": "POSIX"}, {"LANG": "en_US.ISO-8859-1"}, {}]

EXAMPLE = "Café äöü ╔═╗ ß ¢".encode("cp437")
# Between them From, To and Title hold every byte 0x01 to 0xFF, C2 9B (CSI
# once read as UTF-8), escape sequences that would clear the screen, retitle
# the window or write the clipboard, and the title of the example.
EVERY_BYTE = bytes(range(0x01, 0x100))
FIELDS = [(n, EVERY_BYTE[49 * n:49 * n + 8], EVERY_BYTE[49 * n + 8:49 * n + 16], 3600 * n, n - 3,
           EVERY_BYTE[49 * n + 16:49 * n + 49]) for n in range(6)]
FIELDS += [
    (6, "José".encode("cp437"), b"\x1b]52;c;aGk=\x07", 60, 7, EXAMPLE),
    (7, b"\xc2\x9b2J", b"\x1b[2J\x1b[H", 120, -8, b"\xc2\x9b2J\x1b]0;pwned\x07 and \x9b2J"),
]
assert set(b"".join(f + t + ti for _, f, t, _, _, ti in FIELDS)) >= set(EVERY_BYTE)
RECORDS = [record(*fields) for fields in FIELDS]


def shown(field, width, show):
    return show(field.split(b"\0")[0][:width])


def row(fields, show, codec):
    """A listing row, From, To and Title shown by show() and padded by
    characters, encoded with codec."""
    n, from_, to, t, size, title = fields
    return ("%8x %-8s %-8s %s %6d %s\n" % (n, shown(from_, 8, show), shown(to, 8, show), time_text(t).decode(),
                                          size, shown(title, 33, show))).encode(codec)


def utf8_text(data):
    """Each byte as its code page 437 character, control bytes as the
    screen's glyphs."""
    return screen_text(data)


def ascii_text(data):
    return "".join(chr(b) if 0x20 <= b < 0x7f else "?" for b in data)


def stored_row(fields):
    return row(fields, lambda b: b.decode("latin-1"), "latin-1")


UTF8_ROWS = [row(f, utf8_text, "utf-8") for f in FIELDS]
ASCII_ROWS = [row(f, ascii_text, "ascii") for f in FIELDS]
STORED_ROWS = [stored_row(f) for f in FIELDS]

# (name given, as a UTF-8 terminal shows it, as a plain terminal shows it)
NAMES = [
    ("Müller ╔ é.dir".encode(), "Müller ╔ é.dir".encode(), b"M\xc3\xbcller \xe2?? \xc3\xa9.dir"),
    (b"esc\x1b[2J.dir", b"esc?[2J.dir", b"esc?[2J.dir"),
    (b"csi\xc2\x9b2J.dir", b"csi?2J.dir", b"csi\xc2?2J.dir"),
    (b"stray\x9b.dir", b"stray?.dir", b"stray?.dir"),
    (b"cut\xe2\x94.dir", b"cut??.dir", b"cut\xe2?.dir"),
    (b"overlong\xc0\xaf.dir", b"overlong??.dir", b"overlong\xc0\xaf.dir"),
    (b"surrogate\xed\xa0\x80.dir", b"surrogate???.dir", b"surrogate\xed\xa0?.dir"),
    (b"beyond\xf4\x90\x80\x80.dir", b"beyond????.dir", b"beyond\xf4???.dir"),
    # Bidirectional controls: "rlo\u202eexe.txt" would show as "rlotxt.exe".
    (b"rlo\xe2\x80\xaeexe.txt", b"rlo?exe.txt", b"rlo\xe2?\xaeexe.txt"),
    (b"\xe2\x81\xa6x\xe2\x81\xa9\xd8\x9c\xe2\x80\x8f.dir", b"?x???.dir", b"\xe2?\xa6x\xe2?\xa9\xd8?\xe2??.dir"),
]


@unittest.skipIf(pty is None, "needs POSIX pseudo-terminals")
@unittest.skipIf(OPTIONS.crlf, "on Windows quorl writes a console through WriteConsoleW, which wine draws "
                               "with escape sequences of its own, and locale variables decide nothing there")
class Terminal(Quorl):
    def on_terminal(self, *args, locale=None, stdout_tty=True, stderr_tty=False):
        """Runs quorl with stdout and/or stderr on raw pseudo-terminals and
        the given locale variables alone (UTF-8 by default); returns (stdout
        bytes, stderr bytes, status)."""
        env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
        env.update(UTF8 if locale is None else locale)
        ends = {}
        for stream, wanted in [("stdout", stdout_tty), ("stderr", stderr_tty)]:
            if wanted:
                master, slave = pty.openpty()
                tty.setraw(slave)  # no line-end translation: bytes as written
                ends[stream] = (master, slave)
        command = OPTIONS.emulator + [OPTIONS.exe] + [os.fsdecode(a) for a in args]
        kwargs = {stream: ends[stream][1] if stream in ends else subprocess.PIPE
                  for stream in ["stdout", "stderr"]}
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, env=env, **kwargs) as quorl:
            received = {}

            def drain(stream, master):
                chunks = []
                while True:
                    try:
                        chunk = os.read(master, 65536)
                    except OSError:  # EIO: every slave end is closed
                        break
                    if not chunk:
                        break
                    chunks.append(chunk)
                received[stream] = b"".join(chunks)

            readers = []
            for stream, (master, slave) in ends.items():
                os.close(slave)
                readers.append(threading.Thread(target=drain, args=(stream, master)))
                readers[-1].start()
            for stream in ["stdout", "stderr"]:
                if stream not in ends:
                    received[stream] = getattr(quorl, stream).read()
            status = quorl.wait(timeout=120)
            for reader in readers:
                reader.join(timeout=120)
            for master, _ in ends.values():
                os.close(master)
        return received["stdout"], received["stderr"], status

    def test_a_workbook_is_refused_on_a_terminal(self):
        name = self.file("t.dir", b"\0" * 114)
        self.assertEqual(self.on_terminal(b"--xlsx", name),
                         (b"", b"quorl: a workbook is not for a terminal: write it with -o FILE, or send it to a "
                               b"file\n", 255))
        # -o naming a terminal, as well.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        self.assertEqual(self.on_terminal(b"--xlsx", b"-o", os.ttyname(slave).encode(), name, stdout_tty=False),
                         (b"", b"quorl: a workbook is not for a terminal: write it with -o FILE, or send it to a "
                               b"file\n", 255))

    def test_utf8_terminal_shows_code_page_437_characters(self):
        name = self.file("every.dir", b"".join(RECORDS))
        out, err, status = self.on_terminal(name)
        self.assertEqual((out, err, status), (listing(name, UTF8_ROWS), b"", 0))
        # One stored byte is one character: every column stays in place.
        for shown_row, stored in zip(UTF8_ROWS, STORED_ROWS):
            self.assertEqual(len(shown_row.decode("utf-8")), len(stored))
        self.assertIn("Café äöü ╔═╗ ß ¢".encode(), out)
        self.assertIn(" José     ←]52;c;a".encode(), out)
        # No C1 control (U+0080 to U+009F, CSI among them) and no C0 one but
        # the line ends.
        text = out.decode("utf-8")
        self.assertEqual([c for c in text if ord(c) < 0x20 and c != "\n" or 0x7f <= ord(c) < 0xa0], [])
        # Piped, in the same locale, the stored bytes go out.
        env = dict(os.environ, LANG="C.UTF-8")
        self.check([name], listing(name, STORED_ROWS), 0, env=env)

    def test_plain_terminal_shows_ascii(self):
        name = self.file("every.dir", b"".join(RECORDS))
        for locale in PLAIN_LOCALES:
            with self.subTest(locale=locale):
                out, err, status = self.on_terminal(name, locale=locale)
                self.assertEqual((out, err, status), (listing(name, ASCII_ROWS), b"", 0))
                self.assertTrue(all(len(a) == len(s) for a, s in zip(ASCII_ROWS, STORED_ROWS)))

    def test_which_locale_variable_counts(self):
        name = self.file("every.dir", b"".join(RECORDS))
        for locale, rows in [
            ({"LC_ALL": "C", "LANG": "C.UTF-8"}, ASCII_ROWS),
            ({"LC_ALL": "", "LC_CTYPE": "en_US.utf8", "LANG": "C"}, UTF8_ROWS),
            ({"LC_CTYPE": "de_DE", "LANG": "de_DE.UTF-8"}, ASCII_ROWS),
            ({"LANG": "UTF-8"}, UTF8_ROWS),
            ({"LANG": "xx_YY.Utf-8"}, UTF8_ROWS),  # not installed anywhere: the name alone counts
            ({"LANG": "en_US.UTF8@euro"}, UTF8_ROWS),
            ({"LANG": "en_US.UTF-16"}, ASCII_ROWS),
        ]:
            with self.subTest(locale=locale):
                out, _, status = self.on_terminal(name, locale=locale)
                self.assertEqual((out, status), (listing(name, rows), 0))

    def test_names_on_a_terminal(self):
        for given, on_utf8, on_plain in NAMES:
            with open(os.path.join(os.fsencode(self.dir.name), given), "wb") as f:
                f.write(RECORDS[0])
            for locale, name, rows in [(UTF8, on_utf8, UTF8_ROWS), ({"LANG": "C"}, on_plain, ASCII_ROWS)]:
                with self.subTest(name=given, locale=locale):
                    # The heading, on a terminal's standard output.
                    out, err, status = self.on_terminal(given, locale=locale)
                    self.assertEqual((out, err, status), (listing(name, rows[:1]), b"", 0))
                    # "does not exist", on standard output.
                    out, _, status = self.on_terminal(b"no-" + given, locale=locale)
                    self.assertEqual((out, status), (b"File <no-%s> does not exist.\n" % name, 254))
                    # A message on a terminal's standard error; standard
                    # output is a pipe and gets the name as given.
                    out, err, status = self.on_terminal(b"--json", b"no-" + given, locale=locale,
                                                        stdout_tty=False, stderr_tty=True)
                    self.assertEqual((out, status), (b"", 254))
                    self.assertEqual(err, b"quorl: cannot open 'no-%s': No such file or directory\n" % name)
        # Piped, every name is written as given.
        for given, _, _ in NAMES:
            self.check([b"no-" + given], b"File <no-%s> does not exist.\n" % given, 254,
                       stderr=cannot_open(b"no-" + given))

    def test_messages_on_a_terminal_standard_error(self):
        name = self.file("cut\x1b[31m\x9b.dir", RECORDS[0] + b"\x1b" * 57)
        out, err, status = self.on_terminal(name, stdout_tty=False, stderr_tty=True)
        self.assertEqual(out, listing(name, STORED_ROWS[:1]))  # stdout is a pipe: as stored
        self.assertEqual(err, partial_message(b"cut?[31m?.dir", 57))
        self.assertEqual(status, 0)
        out, err, status = self.on_terminal(b"--\x1b[2J\xc2\x9b", stdout_tty=False, stderr_tty=True)
        self.assertEqual((out, err, status), (b"", b"quorl: unknown option '--?[2J?'; see 'quorl --help'\n", 255))

    def test_csv_on_terminals(self):
        name = self.file("every.dir", b"".join(RECORDS))
        # A UTF-8 terminal gets the CSV of the records with their text as a
        # person is shown it, control bytes as glyphs; quorl's own CR LF line
        # ends stay.
        def csv_line(index, fields, show):
            n, from_, to, t, size, title = fields
            when = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=t)

            def text(field):
                return '"%s"' % show(field.split(b"\0")[0]).replace('"', '""')
            return "%d,%d,%s,%s,%s,%d,%d,%s\r\n" % (index, n, text(from_), text(to),
                                                    when.strftime("%Y-%m-%dT%H:%M:%SZ"), t, size, text(title))
        header = "record,file_no,from,to,time,unix_time,size,title\r\n"
        shown_csv = (header + "".join(csv_line(i, f, utf8_text) for i, f in enumerate(FIELDS))).encode()
        out, err, status = self.on_terminal(b"--csv", name)
        self.assertEqual((out, err, status), (shown_csv, b"", 0))
        self.assertNotEqual(out, self.run_quorl(b"--csv", name).stdout)
        # A plain terminal: printable ASCII, every other byte one '?'.
        ascii_csv = (header + "".join(csv_line(i, f, ascii_text) for i, f in enumerate(FIELDS))).encode()
        for locale in PLAIN_LOCALES:
            with self.subTest(locale=locale):
                out, err, status = self.on_terminal(b"--csv", name, locale=locale)
                self.assertEqual((out, err, status), (ascii_csv, b"", 0))
                # The byte order mark is for files; a terminal gets none.
                self.assertEqual(self.on_terminal(b"--csv", b"--bom", name, locale=locale), (ascii_csv, b"", 0))
        self.assertEqual(self.on_terminal(b"--csv", b"--bom", name), (shown_csv, b"", 0))
        self.assertTrue(self.run_quorl(b"--csv", b"--bom", name).stdout.startswith(b"\xef\xbb\xbf"))

    def test_code_page_on_terminals(self):
        title = "Протокол собрания".encode("cp866") + b"\x01\x7f"
        name = self.file("ru.dir", record(1, "Иванов".encode("cp866"), b"\x1b[2J", 0, 2, title))
        row = "       1 Иванов   ←[2J     01/01 00:00      2 Протокол собрания☺⌂\n".encode()
        out, err, status = self.on_terminal(b"--codepage", b"866", name)
        self.assertEqual((out, err, status), (listing(name, [row]), b"", 0))
        for locale in PLAIN_LOCALES[:2]:
            with self.subTest(locale=locale):
                out, err, status = self.on_terminal(b"--codepage", b"866", name, locale=locale)
                self.assertEqual(out, listing(name, [b"       1 ??????   ?[2J     01/01 00:00      2 "
                                                     b"???????? " + b"?" * 10 + b"\n"]))
                # JSON stays pure ASCII, with the page's characters escaped.
                out, err, status = self.on_terminal(b"--codepage", b"866", b"--json", name, locale=locale)
                self.assertIn(b'"title":"\\u041f\\u0440\\u043e\\u0442\\u043e\\u043a\\u043e\\u043b ', out)
                self.assertIn(b'\\u0001\\u007f"}', out)

    def test_json_on_terminals(self):
        name = self.file("every.dir", b"".join(RECORDS))
        piped = self.run_quorl(b"--json", name).stdout
        out, err, status = self.on_terminal(b"--json", name)
        self.assertEqual((out, err, status), (piped, b"", 0))
        for locale in PLAIN_LOCALES:
            with self.subTest(locale=locale):
                out, err, status = self.on_terminal(b"--json", name, locale=locale)
                self.assertEqual((err, status), (b"", 0))
                # Pure ASCII, every character beyond it as \u00e9, and the
                # same JSON: every reader gets the same strings.
                self.assertTrue(all(b < 0x80 for b in out))
                self.assertIn(b'"Caf\\u00e9 \\u00e4\\u00f6\\u00fc \\u2554\\u2550\\u2557 \\u00df \\u00a2"', out)
                self.assertEqual([json.loads(line) for line in out.splitlines()],
                                 [json.loads(line) for line in piped.splitlines()])

    def test_utf8_option_on_terminals(self):
        name = self.file("every.dir", b"".join(RECORDS))
        for locale in [UTF8] + PLAIN_LOCALES:
            with self.subTest(locale=locale):
                out, err, status = self.on_terminal(b"--utf8", name, locale=locale)
                self.assertEqual((out, err, status), (listing(name, UTF8_ROWS), b"", 0))


@unittest.skipIf(pty is None, "needs POSIX pseudo-terminals")
@unittest.skipUnless(OPTIONS.crlf and OPTIONS.emulator, "needs the Windows build under wine")
class WindowsConsole(Quorl):
    """On a Windows console quorl writes characters through WriteConsoleW,
    whatever the console's code page. Run under wine, whose console on a
    pseudo-terminal draws them in UTF-8 with escape sequences of its own
    (hiding the cursor, and a space as a cursor move at times): those are
    turned back into the text on the screen before comparing. Not checked
    here: the look of a real Windows console (its font must have the box
    drawing characters, as the default ones do)."""
    NAME = "Дмитрий €.dir"
    FIELDS = [(0x1A, "José".encode("cp437"), b"\xb3\x1b[2J", 0, 1024, EXAMPLE + b" \x1b]0;x\x07\x9b")]

    @staticmethod
    def screen(data):
        data = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or b"1"), data)
        data = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data)
        # Blanks at the end of a line are not to be seen (no row here ends
        # in one).
        return re.sub(rb" +(\r\n|$)", rb"\1", data)

    def on_console(self, code_page, *args):
        """Runs quorl in wine's cmd after chcp, on a pseudo-terminal; returns
        the screen's text and the status. Wine's cmd now and then cannot
        find chcp itself; such a run is told and tried again."""
        for attempt in range(WINE_ATTEMPTS):
            screen, status = self.on_console_once(code_page, *args)
            if not screen.startswith(b"Can't recognize 'chcp"):
                break
            print(f"wine's cmd did not find chcp; attempt {attempt + 1} of {WINE_ATTEMPTS}", file=sys.stderr)
            time.sleep(1)
        return screen, status

    def on_console_once(self, code_page, *args):
        master, slave = pty.openpty()
        tty.setraw(slave)
        exe = "Z:" + OPTIONS.exe.replace("/", "\\")
        # Each word its own argument: wine quotes the ones with spaces.
        line = ["cmd", "/c", "chcp", str(code_page), ">", "NUL", "&", exe] + list(args)
        env = dict(os.environ, LANG="C.UTF-8")
        with subprocess.Popen(OPTIONS.emulator + line, cwd=self.dir.name, env=env,
                              stdin=slave, stdout=slave, stderr=slave) as quorl:
            os.close(slave)
            chunks = []
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                chunks.append(chunk)
            status = quorl.wait(timeout=120)
        os.close(master)
        return self.screen(b"".join(chunks)), status

    def test_console_shows_characters_whatever_its_code_page(self):
        self.file(self.NAME, b"".join(record(*f) for f in self.FIELDS))
        rows = [row(f, utf8_text, "utf-8") for f in self.FIELDS]
        expected = listing(self.NAME.encode(), rows).replace(b"\n", b"\r\n")
        self.assertIn("Café äöü ╔═╗ ß ¢ ←]0;x•¢".encode(), expected)
        for code_page in [437, 850, 1252, 65001]:
            with self.subTest(code_page=code_page):
                self.assertEqual(self.on_console(code_page, self.NAME), (expected, 0))

    def test_exports_and_messages_on_the_console(self):
        name = self.file(self.NAME, b"".join(record(*f) for f in self.FIELDS))
        piped_json = self.run_quorl(b"--json", name).stdout
        # The line is longer than wine's console is wide: the console wraps
        # it, so line ends are left out of the comparison.
        json_text, status = self.on_console(1252, "--json", self.NAME)
        self.assertEqual((json_text.replace(b"\r\n", b""), status), (piped_json.replace(b"\n", b""), 0))
        self.assertTrue(json_text.endswith(b"}\r\n"))
        csv_text, status = self.on_console(850, "--csv", self.NAME)
        self.assertEqual(status, 0)
        self.assertIn("\"Café äöü ╔═╗ ß ¢ ←]0;x•¢\"\r\n".encode(), csv_text)
        # No byte order mark on the console: it is for files.
        self.assertEqual(self.on_console(850, "--csv", "--bom", self.NAME), (csv_text, 0))
        # A bidirectional control in a name shows as '?' on the console too.
        self.assertEqual(self.on_console(437, "rlo\u202eexe.txt"),
                         (b"File <rlo?exe.txt> does not exist.\r\n"
                          b"quorl: cannot open 'rlo?exe.txt': No such file or directory\r\n", 254))
        missing = "missing " + self.NAME
        self.assertEqual(self.on_console(850, missing),
                         (("File <%s> does not exist.\r\n"
                           "quorl: cannot open '%s': No such file or directory\r\n" % (missing, missing)).encode(), 254))
        self.assertEqual(self.on_console(437, "--json", missing),
                         (("quorl: cannot open '%s': No such file or directory\r\n" % missing).encode(), 254))


if __name__ == "__main__":
    main()
