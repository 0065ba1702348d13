#!/usr/bin/env python3
"""Output on a terminal, run on the built quorl through pseudo-terminals in
raw mode, so the bytes arrive as written: no control byte from the data or
the command line reaches the terminal, and files and pipes still get the
stored bytes.

    terminal_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import os
import subprocess
import sys
import threading
import unittest

from harness import OPTIONS, Quorl, listing, main, partial_message, record, time_text

try:
    import pty
    import tty
except ImportError:  # not a POSIX system
    pty = None

CONTROLS = bytes(range(0x01, 0x20)) + b"\x7f"
MASKED = bytes.maketrans(CONTROLS, b"?" * len(CONTROLS))

# Titles and names that would drive a terminal: CSI and OSC sequences (the
# window title, the clipboard, a hyperlink), CR, LF, TAB, BS, DEL; and bytes
# from 0x80 up, 0x9B among them, which are written as stored.
FIELDS = [
    (1, b"\x1b[2J\x1b[H", b"A\tB\bC", 0, 1, b"\x1b]0;pwned\x07\x1b[2J"),
    (2, b"x\ry\nz\x7f", b"\x1b]52;c;aGk=\x07", 60, -2, b"line\rover\nwritten\x08\x08!"),
    (3, b"\x9b2J\x80\xff", b"\xb3\xe1\x9b", 120, 3, bytes(range(0x80, 0xA8))),
    (4, b"\x1b]8;;http://x\x07", b"\x01\x02\x03", 180, 4, CONTROLS),
]
HOSTILE = [record(*fields) for fields in FIELDS]
ROWS = [b"%8x %-8s %-8s %s %6d %s\n" % (n, from_[:8], to[:8], time_text(t), size, title[:33])
        for n, from_, to, t, size, title in FIELDS]


def masked_rows():
    """The rows with every control byte of the text as '?': the line end
    quorl writes itself is kept."""
    return [row[:-1].translate(MASKED) + b"\n" for row in ROWS]


@unittest.skipIf(pty is None, "needs POSIX pseudo-terminals")
@unittest.skipIf(OPTIONS.crlf, "under wine a terminal is drawn by wine's console, with escape sequences of its own")
class Terminal(Quorl):
    def on_terminal(self, *args, stdout_tty=True, stderr_tty=False):
        """Runs quorl with stdout and/or stderr on raw pseudo-terminals;
        returns (stdout bytes, stderr bytes, status)."""
        ends = {}
        for stream, wanted in [("stdout", stdout_tty), ("stderr", stderr_tty)]:
            if wanted:
                master, slave = pty.openpty()
                tty.setraw(slave)  # no line-end translation: bytes as written
                ends[stream] = (master, slave)
        command = OPTIONS.emulator + [OPTIONS.exe] + [os.fsdecode(a) for a in args]
        kwargs = {stream: ends[stream][1] if stream in ends else subprocess.PIPE
                  for stream in ["stdout", "stderr"]}
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, **kwargs) as quorl:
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

    def test_listing_shows_control_bytes_as_question_marks(self):
        name = self.file("hostile.dir", b"".join(HOSTILE))
        out, err, status = self.on_terminal(name)
        self.assertEqual(out, listing(name, masked_rows()))
        self.assertEqual((err, status), (b"", 0))
        # The columns stay where they are: one byte for one.
        for row, stored in zip(masked_rows(), ROWS):
            self.assertEqual(len(row), len(stored))
        # Piped, the same file is listed byte for byte as stored.
        self.check([name], listing(name, ROWS), 0)

    def test_file_name_with_control_bytes(self):
        name = self.file("a\x1b[2J\x07b.dir", HOSTILE[0])
        out, _, status = self.on_terminal(name)
        self.assertEqual(out, listing(b"a?[2J?b.dir", masked_rows()[:1]))
        self.assertEqual(status, 0)
        out, _, status = self.on_terminal(b"no\x1b]0;x\x07.dir")
        self.assertEqual(out, b"File <no?]0;x?.dir> does not exist.\n")
        self.assertEqual(status, 254)
        self.check([b"no\x1b]0;x\x07.dir"], b"File <no\x1b]0;x\x07.dir> does not exist.\n", 254)

    def test_messages_on_a_terminal_standard_error(self):
        name = self.file("cut\x1b[31m.dir", HOSTILE[0] + b"\x1b" * 57)
        out, err, status = self.on_terminal(name, stdout_tty=False, stderr_tty=True)
        self.assertEqual(out, listing(name, ROWS[:1]))  # stdout is a pipe: as stored
        self.assertEqual(err, partial_message(b"cut?[31m.dir", 57))
        self.assertEqual(status, 0)
        for args, message, code in [
            ([b"--json", b"gone\x1b[2J.dir"],
             b"quorl: cannot open 'gone?[2J.dir': No such file or directory\n", 254),
            ([b"--\x1b[2J"], b"quorl: unknown option '--?[2J'; see 'quorl --help'\n", 255),
        ]:
            with self.subTest(args=args):
                out, err, status = self.on_terminal(*args, stdout_tty=False, stderr_tty=True)
                self.assertEqual((out, err, status), (b"", message, code))

    def test_csv_on_a_terminal_is_masked_and_json_needs_nothing(self):
        name = self.file("hostile.dir", b"".join(HOSTILE))
        piped_csv = self.run_quorl(b"--csv", name).stdout
        out, err, status = self.on_terminal(b"--csv", name)
        self.assertEqual((err, status), (b"", 0))
        self.assertNotEqual(out, piped_csv)
        # It is the CSV of the same records with their text masked; quorl's
        # own CR LF line ends stay.
        masked = self.file("masked.dir", b"".join(
            rec[:8] + rec[8:108].translate(MASKED) + rec[108:] for rec in HOSTILE))
        self.assertEqual(out, self.run_quorl(b"--csv", masked).stdout)
        self.assertIsNone(self.control_byte(out.replace(b"\r\n", b"")))
        # JSON escapes every control byte wherever it goes.
        piped_json = self.run_quorl(b"--json", name).stdout
        out, err, status = self.on_terminal(b"--json", name)
        self.assertEqual((out, err, status), (piped_json, b"", 0))
        self.assertIsNone(self.control_byte(out.replace(b"\n", b"")))

    @staticmethod
    def control_byte(data):
        return next((b for b in data if b in CONTROLS or b == 0), None)


if __name__ == "__main__":
    main()
