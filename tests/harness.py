"""What the end-to-end tests share: running the built quorl as a user would and
checking stdout, stderr and status, and the texts it must print.

Each test file takes:
    --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
The command after -- runs a cross-built binary (wine, qemu); --crlf expects
the platform's text-mode line ends, where every line feed written becomes
CR LF; V is the version quorl must report.
"""
import argparse
import datetime
import os
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from dirfile import record  # noqa: E402


def parse_options():
    argv = sys.argv[1:]
    emulator = []
    if "--" in argv:
        emulator = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("--version", required=True)
    options, rest = parser.parse_known_args(argv)
    options.exe = os.path.abspath(options.exe)
    options.emulator = emulator
    return options, rest


OPTIONS, REST = parse_options()
INT32_MIN, INT32_MAX = -2**31, 2**31 - 1
RULE = b"-" * 79


def heading(name):
    return (b"\n** Directory of '" + name + b"' **\n\n"
            b"  File   From     To       Date  Time    Size            Title\n" + RULE + b"\n")


def listing(name, rows):
    return heading(name) + b"".join(rows) + b"\n  %d entries listed.\n" % len(rows)


def partial_message(name, tail):
    """What quorl says on stderr of a file that ends in a partial record."""
    if tail == 0:
        return b""
    if tail == 1:
        return b"quorl: '%s' ends in 1 byte that is not a whole record; it was not listed\n" % name
    return (b"quorl: '%s' ends in %d bytes that are not a whole record; they were not listed\n"
            % (name, tail))


def time_text(t):
    """The time stamp text of t, worked out by Python's own calendar."""
    days, second = divmod(t, 86400)
    date = datetime.date(1970, 1, 1) + datetime.timedelta(days=days)
    return b"%02d/%02d %02d:%02d" % (date.day, date.month, second // 3600, second % 3600 // 60)


# What the PC's screen font drew for the bytes 0x01 to 0x1F, and for 0x7F.
SCREEN_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
SCREEN_DEL = "⌂"


def page_text(data, page="437"):
    """The characters of the bytes on a code page, U+FFFD where it gives
    none: Python's codecs, and glibc's iconv for MIK."""
    if page == "MIK":
        done = subprocess.run(["iconv", "-f", "MIK", "-t", "UTF-8"], input=data, capture_output=True, check=True)
        return done.stdout.decode("utf-8")
    return data.decode("cp" + page, errors="replace")


def screen_text(data, page="437"):
    """The bytes as a person is shown them: control bytes as the screen
    font's glyphs, the rest as the page's characters."""
    return "".join(SCREEN_GLYPHS[b - 1] if 1 <= b < 0x20 else SCREEN_DEL if b == 0x7f
                   else page_text(bytes([b]), page) for b in data)


def cannot_open(name, reason="No such file or directory"):
    """What quorl says on stderr of a file it cannot open."""
    return b"quorl: cannot open '%s': %s\n" % (name, reason.encode())


def lines(text):
    """What the platform's stdout makes of text written as is."""
    return text.replace(b"\n", b"\r\n") if OPTIONS.crlf else text


# quorl exits 0, 254 or 255 and says why when it fails. Wine, now and then,
# fails to start a program at all: status 1 and not a byte written (its own
# messages are silenced in the tests). Such a run is told and tried again,
# so that it is not taken for quorl's answer.
WINE_ATTEMPTS = 3


def wine_did_not_start(done, attempt):
    if not (OPTIONS.crlf and OPTIONS.emulator):
        return False
    # Wine's own process, as it ends, has been stopped by the C library's
    # loader asserting in its exit handlers, after quorl's output was whole:
    # wine's failure, not quorl's answer.
    if done.stderr.startswith(b"Inconsistency detected by ld.so") or b"\nInconsistency detected by ld.so" in done.stderr:
        what = "stopped at its exit by the loader"
    elif done.returncode != 1 or done.stdout or done.stderr:
        return False
    else:
        what = "did not start (status 1, nothing written)"
    print(f"wine {what}: {done.args[len(OPTIONS.emulator):]}; attempt {attempt + 1} of {WINE_ATTEMPTS}",
          file=sys.stderr)
    # Such failures have come two in a few seconds: the next try waits a little.
    time.sleep(1)
    return True


class Quorl(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data):
        with open(os.path.join(self.dir.name, name), "wb") as f:
            f.write(data)
        return name.encode()

    def run_quorl(self, *args, env=None, stdout=None, stdin=None, cwd=None):
        """Runs quorl; output is caught in files, not pipes, so that a helper
        the emulator leaves running (wineserver) cannot hold the run open."""
        command = OPTIONS.emulator + [OPTIONS.exe] + [os.fsdecode(a) for a in args]
        cwd = os.path.join(self.dir.name, cwd) if cwd else self.dir.name
        # A file given for standard output is put back as it was before a
        # run is tried again; a pipe cannot be.
        given = None
        if stdout is not None and hasattr(stdout, "fileno") and stat.S_ISREG(os.fstat(stdout.fileno()).st_mode):
            given = os.fstat(stdout.fileno()).st_size
        for attempt in range(WINE_ATTEMPTS):
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                done = subprocess.run(command, cwd=cwd, stdout=stdout or out, stderr=err,
                                      stdin=stdin if stdin is not None else subprocess.DEVNULL, env=env,
                                      timeout=300)
                out.seek(0)
                err.seek(0)
                done = subprocess.CompletedProcess(command, done.returncode, out.read(), err.read())
            # A run fed by a pipe cannot be fed again.
            if stdin is not None or (stdout is not None and given is None) or not wine_did_not_start(done, attempt):
                break
            if given is not None:
                os.ftruncate(stdout.fileno(), given)
        return done

    def check(self, args, stdout, status, stderr=b"", binary=False, **kwargs):
        """Compares whole outputs; stdout goes through the text-mode line ends
        unless the output is one quorl writes in binary."""
        done = self.run_quorl(*args, **kwargs)
        self.assertEqual(done.stdout, stdout if binary else lines(stdout))
        self.assertEqual(done.stderr, lines(stderr))
        self.assertEqual(done.returncode, status)

    def run_holding_stdin(self, *args, timeout=60):
        """Runs quorl with standard input open and nothing sent, so that a
        quorl that read it or waited for a key would hang; returns
        (stdout, stderr, status)."""
        command = OPTIONS.emulator + [OPTIONS.exe] + [os.fsdecode(a) for a in args]
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as quorl:
            try:
                status = quorl.wait(timeout=timeout)
            finally:
                quorl.stdin.close()
            return quorl.stdout.read(), quorl.stderr.read(), status

    def piped(self, data):
        """The read end of a pipe that a thread fills with data, then closes."""
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)

        def feed():
            with open(write_end, "wb") as pipe:
                pipe.write(data)

        writer = threading.Thread(target=feed)
        writer.start()
        self.addCleanup(writer.join)
        return read_end

    def check_rows(self, records, rows):
        name = self.file("t.dir", b"".join(records))
        self.check([name], listing(name, rows), 0)




def main():
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)


def openpyxl_module():
    """Debian's openpyxl (python3-openpyxl), also when the tests run on
    another Python 3 than Debian's own; None where it is missing."""
    try:
        import openpyxl
        return openpyxl
    except ImportError:
        pass
    for folder in ["/usr/lib/python3/dist-packages"]:
        if os.path.isdir(os.path.join(folder, "openpyxl")) and folder not in sys.path:
            sys.path.append(folder)
            try:
                import openpyxl
                return openpyxl
            except ImportError:
                return None
    return None


def cell_text(text):
    """A workbook's text as the standard reads it: each _xHHHH_ is the
    character HHHH (_x005F_ an underscore), which openpyxl leaves as it is."""
    import re
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def workbook_sheets(path):
    """Every sheet of the workbook at path, by name: rows of (value, type)
    as openpyxl reads them, formulas shown as formulas, text through
    cell_text. Also checks the package: stored, CRCs that hold, every part
    XML that parses."""
    import xml.etree.ElementTree as ElementTree
    import zipfile
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None, "a CRC does not hold"
        for info in z.infolist():
            assert info.compress_type == zipfile.ZIP_STORED, info.filename
            ElementTree.fromstring(z.read(info.filename))
    openpyxl = openpyxl_module()
    book = openpyxl.load_workbook(path, data_only=False)
    sheets = {}
    for sheet in book.worksheets:
        assert sheet.freeze_panes == "A2", sheet.title
        sheets[sheet.title] = [[(cell_text(c.value) if c.data_type == "s" and c.value is not None else c.value,
                                 c.data_type, c.number_format) for c in row] for row in sheet.iter_rows()]
    return sheets
