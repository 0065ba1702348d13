#!/usr/bin/env python3
"""-o FILE written whole or not at all, and the forms of CSV for
spreadsheets (--bom, --separator, --escape-formulas) and --raw, run on the
built quorl as a user would.

    output_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import csv
import io
import json
import os
import signal
import stat
import subprocess
import sys
import time
import unittest

from harness import OPTIONS, Quorl, cannot_open, listing, lines, main, partial_message, record

POSIX = not OPTIONS.crlf
REC = record(0x1A, b"ALICE", b"BOB", 668942813, 1024, b"Minutes")
ROW = b"      1a ALICE    BOB      14/03 09:26   1024 Minutes\n"
OLD = b"what FILE held before\n"


class Output(Quorl):
    def path(self, name):
        return os.path.join(self.dir.name, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def temporary_files(self):
        return [n for n in os.listdir(self.dir.name) if n.startswith(".quorl-")]

    def assert_untouched(self, name, content=OLD):
        self.assertEqual(self.read(name), content)
        self.assertEqual(self.temporary_files(), [])


class WrittenWhole(Output):
    def test_file_gets_what_standard_output_would(self):
        name = self.file("in.dir", REC * 3 + b"cut")
        for options, binary in [([], False), (["--json"], True), (["--csv"], True), (["--utf8"], False),
                                (["--csv", "--raw"], True), (["--codepage", "866", "--json"], True)]:
            for spelling in [["-o", "out.txt"], ["-oout.txt"], ["--output", "out.txt"], ["--output=out.txt"]]:
                with self.subTest(options=options, spelling=spelling):
                    piped = self.run_quorl(*options, name)
                    done = self.run_quorl(*options, *spelling, name)
                    self.assertEqual((done.stdout, done.stderr, done.returncode),
                                     (b"", lines(partial_message(name, 3)), 0))
                    # The listing has the platform's line ends, as > FILE gives.
                    self.assertEqual(self.read("out.txt"), piped.stdout)
                    self.assertEqual(self.temporary_files(), [])
        self.assertEqual(self.read("out.txt")[:1], b"{")

    def test_dash_is_standard_output(self):
        name = self.file("in.dir", REC)
        self.check(["-o", "-", name], listing(name, [ROW]), 0)
        self.assertEqual(self.temporary_files(), [])

    def test_an_existing_file_is_replaced(self):
        name = self.file("in.dir", REC)
        self.file("out.txt", OLD * 1000)
        self.check(["-o", "out.txt", name], b"", 0)
        self.assertEqual(self.read("out.txt"), lines(listing(name, [ROW])))
        self.assertEqual(self.temporary_files(), [])

    def test_names_in_any_script(self):
        name = self.file("in.dir", REC)
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for target in ["Отчёт за март.csv", "Ελληνικά.csv", "名前.csv"]:
            with self.subTest(target=target):
                done = self.run_quorl("--csv", "-o", target, name, env=env)
                self.assertEqual((done.stdout, done.stderr, done.returncode), (b"", b"", 0))
                self.assertEqual(self.read(target), self.run_quorl("--csv", name).stdout)
        self.assertEqual(self.temporary_files(), [])

    @unittest.skipUnless(POSIX, "needs POSIX permission bits")
    def test_permission_bits(self):
        name = self.file("in.dir", REC)
        self.file("kept.txt", OLD)
        os.chmod(self.path("kept.txt"), 0o640)
        self.check(["-o", "kept.txt", name], b"", 0)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("kept.txt")).st_mode), 0o640)
        for mask, mode in [(0o022, 0o644), (0o077, 0o600), (0o002, 0o664)]:
            with self.subTest(umask=oct(mask)):
                if os.path.exists(self.path("new.txt")):
                    os.remove(self.path("new.txt"))
                command = OPTIONS.emulator + [OPTIONS.exe, "-o", "new.txt", os.fsdecode(name)]
                done = subprocess.run(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, capture_output=True,
                                      preexec_fn=lambda: os.umask(mask), timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("new.txt")).st_mode), mode)


class NeverTheInput(Output):
    def refused(self, args, target, **kwargs):
        done = self.run_quorl(*args, **kwargs)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr, lines(b"quorl: '%s' is the input file; it was left as it is\n" % target))
        self.assertEqual(done.returncode, 255)

    def test_the_same_path(self):
        name = self.file("x.dir", REC * 2)
        for option in [[], ["--json"], ["--csv"]]:
            with self.subTest(option=option):
                self.refused(option + ["-o", "x.dir", name], b"x.dir")
                self.refused(option + ["-o", "./x.dir", name], b"./x.dir")
                self.assert_untouched("x.dir", REC * 2)

    def test_a_hard_link(self):
        self.file("x.dir", REC)
        os.link(self.path("x.dir"), self.path("link.dir"))
        self.refused(["--csv", "-o", "link.dir", "x.dir"], b"link.dir")
        self.assert_untouched("x.dir", REC)

    @unittest.skipUnless(POSIX, "symbolic links and standard input as the same file need POSIX")
    def test_a_symbolic_link_and_standard_input(self):
        self.file("x.dir", REC)
        os.symlink("x.dir", self.path("sym.dir"))
        self.refused(["-o", "sym.dir", "x.dir"], b"sym.dir")
        self.refused(["-o", "x.dir", "sym.dir"], b"x.dir")
        with open(self.path("x.dir"), "rb") as stdin:
            self.refused(["--json", "-o", "x.dir", "-"], b"x.dir", stdin=stdin)
        self.assert_untouched("x.dir", REC)
        self.assertTrue(os.path.islink(self.path("sym.dir")))


@unittest.skipUnless(POSIX, "needs POSIX special files")
class SpecialFiles(Output):
    def test_dev_null_is_written_in_place(self):
        name = self.file("in.dir", REC)
        self.check(["--csv", "-o", "/dev/null", name], b"", 0)
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_a_fifo_is_written_in_place(self):
        name = self.file("in.dir", REC)
        os.mkfifo(self.path("fifo"))
        command = OPTIONS.emulator + [OPTIONS.exe, "--json", "-o", "fifo", os.fsdecode(name)]
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as quorl:
            with open(self.path("fifo"), "rb") as fifo:
                got = fifo.read()
            self.assertEqual(quorl.wait(timeout=60), 0)
        self.assertEqual(got, self.run_quorl("--json", name).stdout)
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("fifo")).st_mode))

    def test_a_symbolic_link_stays_and_its_file_is_replaced(self):
        name = self.file("in.dir", REC)
        os.mkdir(self.path("sub"))
        with open(self.path("sub/target.csv"), "wb") as f:
            f.write(OLD)
        os.chmod(self.path("sub/target.csv"), 0o600)
        os.symlink("sub/target.csv", self.path("link.csv"))
        self.check(["--csv", "-o", "link.csv", name], b"", 0, binary=True)
        self.assertTrue(os.path.islink(self.path("link.csv")))
        self.assertEqual(self.read("sub/target.csv"), self.run_quorl("--csv", name).stdout)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("sub/target.csv")).st_mode), 0o600)
        self.assertEqual([n for n in os.listdir(self.path("sub")) if n.startswith(".quorl-")], [])

    def test_a_link_to_no_file_yet_makes_the_file_where_it_points(self):
        name = self.file("in.dir", REC)
        os.mkdir(self.path("sub"))
        os.symlink("sub/new.json", self.path("first"))
        os.symlink("first", self.path("second"))
        self.check(["--json", "-o", "second", name], b"", 0, binary=True)
        self.assertTrue(os.path.islink(self.path("first")) and os.path.islink(self.path("second")))
        self.assertEqual(self.read("sub/new.json"), self.run_quorl("--json", name).stdout)


class SymbolicLinks(Output):
    """-o onto a link writes the file it points to, on every system: the
    link stays."""

    def test_the_link_stays_and_its_file_is_replaced(self):
        name = self.file("in.dir", REC)
        os.mkdir(self.path("sub"))
        with open(self.path("sub/target.csv"), "wb") as f:
            f.write(OLD)
        os.symlink("sub/target.csv", self.path("link.csv"))
        self.check(["--csv", "-o", "link.csv", name], b"", 0, binary=True)
        self.assertTrue(os.path.islink(self.path("link.csv")))
        self.assertEqual(self.read("sub/target.csv"), self.run_quorl("--csv", name).stdout)
        self.assertEqual([n for n in os.listdir(self.path("sub")) if n.startswith(".quorl-")], [])
        self.assertEqual(self.temporary_files(), [])


@unittest.skipIf(POSIX, "the NUL device is Windows'")
@unittest.skipIf(POSIX, "Windows keeps a file another program holds open")
class WindowsInUse(Output):
    def test_a_file_another_program_holds_open_is_told_as_in_use(self):
        # The holder: quorl listing FILE into a pipe nobody reads, so that
        # it waits with FILE open.
        self.file("held.dir", REC * 20000)
        name = self.file("in.dir", REC)
        command = OPTIONS.emulator + [OPTIONS.exe, "held.dir"]
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL) as holder:
            try:
                # Its heading has come: FILE is open, and stays so while
                # the pipe is full.
                holder.stdout.read(100)
                done = self.run_quorl("-o", "held.dir", name)
            finally:
                holder.kill()
        self.assertEqual((done.stdout, done.returncode), (b"", 255))
        self.assertEqual(done.stderr, lines(b"quorl: cannot write 'held.dir': In use by another program\n"))
        self.assertEqual(self.read("held.dir"), REC * 20000)
        self.assertEqual(self.temporary_files(), [])


@unittest.skipIf(POSIX, "Windows takes some characters in no file name")
class WindowsInvalidNames(Output):
    def test_a_name_windows_refuses_is_told_before_anything_is_written(self):
        name = self.file("in.dir", REC * 1000)
        for given in ["a<b.csv", "a|b.csv", 'a"b.csv']:
            with self.subTest(given=given):
                done = self.run_quorl("--csv", "-o", given, name)
                self.assertEqual((done.stdout, done.returncode), (b"", 255))
                self.assertEqual(done.stderr,
                                 lines(b"quorl: cannot write '%s': Invalid file name\n" % given.encode()))
                self.assertEqual(self.temporary_files(), [])


class WindowsDevices(Output):
    def test_nul_is_written_in_place(self):
        name = self.file("in.dir", REC)
        self.check(["--csv", "-o", "NUL", name], b"", 0)
        self.check(["-o", "nul", name], b"", 0)
        self.assertEqual(self.temporary_files(), [])


class Failures(Output):
    def test_an_input_that_cannot_be_opened_leaves_file_as_it_was(self):
        self.file("out.txt", OLD)
        self.check(["-o", "out.txt", "missing.dir"], b"File <missing.dir> does not exist.\n", 254,
                   stderr=cannot_open(b"missing.dir"))
        self.check(["--csv", "-o", "never.csv", "missing.dir"], b"", 254, stderr=cannot_open(b"missing.dir"))
        self.assert_untouched("out.txt")
        self.assertFalse(os.path.exists(self.path("never.csv")))

    def test_a_folder_that_does_not_exist(self):
        name = self.file("in.dir", REC)
        done = self.run_quorl("-o", "no/such/out.txt", name)
        self.assertEqual((done.stdout, done.returncode), (b"", 255))
        self.assertEqual(done.stderr, lines(b"quorl: cannot write 'no/such/out.txt': No such file or directory\n"))

    def test_a_folder_is_told_as_one(self):
        name = self.file("in.dir", REC)
        os.mkdir(self.path("sub"))
        self.check(["--csv", "-o", "sub", name], b"", 255, stderr=b"quorl: cannot write 'sub': Is a directory\n")
        self.assertEqual(os.listdir(self.path("sub")), [])
        self.assertEqual(self.temporary_files(), [])

    def test_standard_input_onto_file_is_refused_whatever_can_be_learnt(self):
        # Under wine the identity of a redirected standard input may not be
        # learnt: quorl refuses then too, and FILE stays.
        self.file("in.dir", REC)
        with open(self.path("in.dir"), "rb") as stdin:
            done = self.run_quorl("--json", "-o", "in.dir", "-", stdin=stdin)
        self.assertEqual((done.stdout, done.returncode), (b"", 255))
        self.assertRegex(done.stderr, rb"^quorl: ('in.dir' is the input file|cannot tell whether 'in.dir' is the "
                                      rb"input file: [^\r\n]+); it was left as it is\r?\n$")
        self.assert_untouched("in.dir", REC)

    @unittest.skipUnless(POSIX and hasattr(os, "geteuid"), "needs POSIX users")
    def test_a_file_that_may_not_be_written_stays(self):
        # Its folder would let quorl put a new file in its place; > FILE
        # would be refused, and so is -o.
        name = self.file("in.dir", REC)
        self.file("locked.txt", OLD)
        os.chmod(self.path("locked.txt"), 0o444)
        os.chmod(self.path("in.dir"), 0o644)
        os.chmod(self.dir.name, 0o777)
        drop = None
        if os.geteuid() == 0:
            def drop():  # root may write anything: run as nobody
                os.setgid(65534)
                os.setuid(65534)
        command = OPTIONS.emulator + [OPTIONS.exe, "-o", "locked.txt", os.fsdecode(name)]
        done = subprocess.run(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, capture_output=True,
                              preexec_fn=drop, timeout=120)
        self.assertEqual((done.stdout, done.stderr, done.returncode),
                         (b"", b"quorl: cannot write 'locked.txt': Permission denied\n", 255))
        self.assert_untouched("locked.txt")

    @unittest.skipUnless(POSIX and sys.platform.startswith("linux"), "needs /proc")
    def test_a_read_error_leaves_file_as_it_was(self):
        self.file("out.txt", OLD)
        self.check(["-o", "out.txt", "/proc/self/mem"], b"", 255,
                   stderr=b"quorl: cannot read '/proc/self/mem': Input/output error\n")
        self.assert_untouched("out.txt")

    @unittest.skipUnless(POSIX, "needs POSIX resource limits")
    def test_a_file_size_limit_leaves_the_old_file_and_no_temporary(self):
        import resource
        name = self.file("in.dir", REC * 5000)
        self.file("out.csv", OLD)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        command = OPTIONS.emulator + [OPTIONS.exe, "--csv", "-o", "out.csv", os.fsdecode(name)]
        done = subprocess.run(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, capture_output=True,
                              preexec_fn=limit, timeout=120)
        self.assertEqual((done.stdout, done.returncode), (b"", 255))
        self.assertEqual(done.stderr, b"quorl: cannot write 'out.csv': File too large\n")
        self.assert_untouched("out.csv")

    @unittest.skipUnless(POSIX, "needs POSIX resource limits")
    def test_a_file_size_limit_on_standard_output_is_told(self):
        import resource
        name = self.file("in.dir", REC * 5000)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        for options in [[], ["--csv"]]:
            with self.subTest(options=options), open(self.path("big.out"), "wb") as out:
                command = OPTIONS.emulator + [OPTIONS.exe] + options + [os.fsdecode(name)]
                done = subprocess.run(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.PIPE, preexec_fn=limit, timeout=120)
                self.assertEqual((done.stderr, done.returncode),
                                 (b"quorl: cannot write output: File too large\n", 255))

    @unittest.skipUnless(POSIX and sys.platform.startswith("linux"), "needs /dev/full")
    def test_a_full_device_written_in_place_is_told(self):
        name = self.file("in.dir", REC)
        done = self.run_quorl("--csv", "-o", "/dev/full", name)
        self.assertEqual((done.stdout, done.returncode), (b"", 255))
        self.assertEqual(done.stderr, b"quorl: cannot write '/dev/full': No space left on device\n")


@unittest.skipUnless(POSIX and hasattr(os, "mkfifo"), "needs POSIX signals and FIFOs")
class Interrupted(Output):
    """A signal in the middle of a run: the input is a FIFO that quorl waits
    on, with records written out already, when the signal comes."""

    # Every signal whose default action ends a process and that can be
    # caught (SIGKILL cannot).
    SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGALRM, signal.SIGUSR1,
               signal.SIGUSR2, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF, signal.SIGPIPE, signal.SIGABRT,
               signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP, signal.SIGSYS]
    # qemu-user keeps the real-time signals for itself: they are tried on a
    # machine's own build only.
    if hasattr(signal, "SIGRTMIN") and not OPTIONS.emulator:
        SIGNALS += [signal.SIGRTMIN, signal.SIGRTMAX]

    def test_signals_leave_no_temporary_file(self):
        for signum in self.SIGNALS:
            with self.subTest(signal=signum):
                self.file("out.csv", OLD)
                fifo = self.path("live.dir")
                if os.path.exists(fifo):
                    os.remove(fifo)
                os.mkfifo(fifo)
                command = OPTIONS.emulator + [OPTIONS.exe, "--csv", "-o", "out.csv", "live.dir"]
                with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE) as quorl:
                    with open(fifo, "wb", buffering=0) as feed:
                        feed.write(REC * 100)
                        deadline = time.monotonic() + 30
                        # Wait until the temporary file holds the records.
                        while time.monotonic() < deadline:
                            temps = self.temporary_files()
                            if temps and os.path.getsize(self.path(temps[0])) > 100 * 50:
                                break
                            time.sleep(0.02)
                        self.assertEqual(len(self.temporary_files()), 1)
                        quorl.send_signal(signum)
                        status = quorl.wait(timeout=60)
                self.assertEqual(status, -signum)
                self.assert_untouched("out.csv")


    def test_a_file_size_signal_from_outside_changes_nothing(self):
        # SIGXFSZ is ignored for the whole run: only a failed write is told.
        fifo = self.path("live.dir")
        os.mkfifo(fifo)
        command = OPTIONS.emulator + [OPTIONS.exe, "--csv", "-o", "out.csv", "live.dir"]
        with subprocess.Popen(command, cwd=self.dir.name, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as quorl:
            with open(fifo, "wb", buffering=0) as feed:
                feed.write(REC * 100)
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and not self.temporary_files():
                    time.sleep(0.02)
                time.sleep(0.2)
                quorl.send_signal(signal.SIGXFSZ)
                time.sleep(0.2)
                feed.write(REC)
            out, err = quorl.communicate(timeout=60)
        self.assertEqual((out, err, quorl.returncode), (b"", b"", 0))
        self.assertEqual(self.read("out.csv"), self.run_quorl("--csv", self.file("same.dir", REC * 101)).stdout)


@unittest.skipUnless(POSIX, "needs POSIX descriptors")
class ClosedDescriptors(Output):
    """A closed standard descriptor is never the output file: what is meant
    for it does not land in FILE."""

    def run_closed(self, closed, args, stdin=None):
        def close_it():
            os.close(closed)
        command = OPTIONS.emulator + [OPTIONS.exe] + args
        return subprocess.run(command, cwd=self.dir.name, stdin=stdin if stdin is not None else subprocess.DEVNULL,
                              capture_output=True, preexec_fn=close_it, timeout=120)

    def test_closed_standard_error_gets_no_file_of_quorls(self):
        self.file("p.dir", REC * 2 + b"cut")
        expected = self.run_quorl("--csv", "p.dir").stdout
        with open(self.path("p.dir"), "rb") as stdin:
            done = self.run_closed(2, ["--csv", "-o", "out.csv", "-"], stdin=stdin)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(self.read("out.csv"), expected)
        self.assertEqual(self.temporary_files(), [])

    def test_closed_standard_output_and_input_still_fail(self):
        name = self.file("in.dir", REC)
        done = self.run_closed(1, ["-o", "out.txt", os.fsdecode(name)])
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        self.assertEqual(self.read("out.txt"), listing(name, [ROW]))
        # Written to, a closed standard output fails as it did.
        done = self.run_closed(1, [os.fsdecode(name)])
        self.assertEqual((done.stderr, done.returncode), (b"quorl: cannot write output: Bad file descriptor\n", 255))
        # Read from, a closed standard input fails too, and FILE stays.
        self.file("out.csv", OLD)
        done = self.run_closed(0, ["--csv", "-o", "out.csv", "-"])
        self.assertEqual((done.stdout, done.returncode), (b"", 255))
        self.assertEqual(done.stderr, b"quorl: cannot read '-': Bad file descriptor\n")
        self.assert_untouched("out.csv")

    @unittest.skipUnless(POSIX, "/dev/stdout and /dev/fd are POSIX's")
    def test_output_naming_a_closed_standard_stream_fails_as_it_does(self):
        # -o naming standard output by a path is standard output: closed,
        # it fails as without -o, and no other file is written in its place.
        name = os.fsdecode(self.file("in.dir", REC))
        for fd, target in [(1, "/dev/stdout"), (1, "/dev/fd/1"), (1, "/proc/self/fd/1"), (2, "/dev/stderr")]:
            for option in [["--json"], ["--xlsx"], []]:
                with self.subTest(target=target, option=option):
                    done = self.run_closed(fd, option + ["-o", target, name])
                    self.assertEqual(done.returncode, 255)
                    self.assertEqual(done.stderr, b"" if fd == 2 else
                                     b"quorl: cannot write output: Bad file descriptor\n")
        # /dev/null is another file, written as ever.
        self.assertEqual(self.run_closed(1, ["--json", "-o", "/dev/null", name]).returncode, 0)


class StandardOutputOntoTheInput(Output):
    """quorl x.dir >> x.dir would grow x.dir for as long as the disk
    allows; > x.dir empties it first. Both are refused before a record is
    written."""

    def test_appending_and_writing_onto_the_input(self):
        # >> appends, 1<> writes over from the start, > empties first: every
        # output refused alike, the workbook too, and not a byte written.
        outputs = [[], ["--json"], ["--csv"], ["--xlsx"], ["--summary"], ["--summary", "--json"], ["--guess"],
                   ["--each", "--xlsx"]]
        for mode in ["ab", "r+b", "wb"]:
            for option in outputs:
                with self.subTest(mode=mode, option=option):
                    name = self.file("x.dir", REC * 3)
                    with open(self.path("x.dir"), mode) as out:
                        done = self.run_quorl(*option, name, stdout=out)
                    self.assertEqual(done.stderr, lines(b"quorl: standard output is the input file 'x.dir'; "
                                                        b"nothing was written\n"))
                    self.assertEqual(done.returncode, 255)
                    self.assertEqual(self.read("x.dir"), b"" if mode == "wb" else REC * 3)

    @unittest.skipUnless(POSIX, "standard input as the same file needs POSIX")
    def test_standard_input_and_output_the_same_file(self):
        self.file("x.dir", REC)
        with open(self.path("x.dir"), "rb") as stdin, open(self.path("x.dir"), "ab") as out:
            done = self.run_quorl("--csv", "-", stdin=stdin, stdout=out)
        self.assertEqual((done.stderr, done.returncode),
                         (b"quorl: standard output is the input file '-'; nothing was written\n", 255))
        self.assertEqual(self.read("x.dir"), REC)

    def test_another_file_and_a_pipe_are_written(self):
        name = self.file("x.dir", REC)
        with open(self.path("other.txt"), "wb") as out:
            self.assertEqual(self.run_quorl(name, stdout=out).returncode, 0)
        self.assertEqual(self.read("other.txt"), lines(listing(name, [ROW])))
        self.check([name], listing(name, [ROW]), 0)


@unittest.skipUnless(POSIX, "/dev/stdout and /dev/fd are POSIX's")
class OutputNamesAStandardStream(Output):
    """-o naming quorl's own standard output or error by a path is written
    through that stream: what the shell made of it (>> appends) holds, and
    the file behind it is never replaced."""

    def test_written_in_place_under_truncate_and_append(self):
        name = self.file("x.dir", REC)
        for target in ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "log-link"]:
            for mode in ["ab", "wb"]:
                with self.subTest(target=target, mode=mode):
                    self.file("log.txt", b"line 1\nline 2\n")
                    if target == "log-link" and not os.path.lexists(self.path("log-link")):
                        os.symlink("log.txt", self.path("log-link"))
                    with open(self.path("log.txt"), mode) as out:
                        done = self.run_quorl("-o", target, name, stdout=out)
                    self.assertEqual((done.stderr, done.returncode), (b"", 0))
                    before = b"line 1\nline 2\n" if mode == "ab" else b""
                    self.assertEqual(self.read("log.txt"), before + listing(name, [ROW]))
                    self.assertTrue(os.path.islink(self.path("log-link")) or target != "log-link")
                    self.assertEqual(self.temporary_files(), [])

    def test_standard_error_by_its_path(self):
        name = self.file("x.dir", REC)
        self.file("err.txt", b"earlier\n")
        with open(self.path("err.txt"), "ab") as err:
            done = subprocess.run(OPTIONS.emulator + [OPTIONS.exe, "--json", "-o", "/dev/stderr", "x.dir"],
                                  cwd=self.dir.name, stdout=subprocess.PIPE, stderr=err, timeout=60)
        self.assertEqual((done.stdout, done.returncode), (b"", 0))
        self.assertEqual(self.read("err.txt")[:8], b"earlier\n")
        self.assertEqual(json.loads(self.read("err.txt")[8:])["title"], "Minutes")

    def test_appending_onto_a_file_of_the_walk_changes_nothing(self):
        os.makedirs(self.path("ap"))
        self.file("ap/a.dir", REC)
        self.file("ap/b.dir", REC)
        for options in [["--json"], [], ["--summary"], ["--summary", "--csv"], ["--xlsx"]]:
            with self.subTest(options=options):
                with open(self.path("ap/b.dir"), "ab") as out:
                    done = self.run_quorl("--each", *options, "ap", stdout=out)
                self.assertEqual(done.stderr, b"quorl: standard output is the input file 'ap/b.dir'; "
                                              b"nothing was written\n")
                self.assertEqual(done.returncode, 255)
                self.assertEqual(self.read("ap/b.dir"), REC)


@unittest.skipUnless(POSIX and hasattr(os, "geteuid") and os.geteuid() == 0, "needs root to give files away")
class Owner(Output):
    def test_a_replaced_file_keeps_its_owner_and_group(self):
        name = self.file("in.dir", REC)
        self.file("theirs.txt", OLD)
        os.chown(self.path("theirs.txt"), 65534, 65534)
        os.chmod(self.path("theirs.txt"), 0o640)
        self.check(["-o", "theirs.txt", name], b"", 0)
        st = os.stat(self.path("theirs.txt"))
        self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (65534, 65534, 0o640))
        self.assertEqual(self.read("theirs.txt"), listing(name, [ROW]))
        # A new file is the maker's.
        self.check(["-o", "new.txt", name], b"", 0)
        self.assertEqual(os.stat(self.path("new.txt")).st_uid, 0)


class Spreadsheets(Output):
    RECORDS = [record(1, b"=cmd", b"+1", 0, 5, b"-2+3"), record(2, b"@SUM", b"\tx", 60, -6, b"\rline"),
               record(3, b"safe", b"a=b", 120, 7, b'"quoted", and ; | \x82'),
               record(4, b"", b"", 180, 8, b"")]

    def csv_of(self, *options):
        name = self.file("s.dir", b"".join(self.RECORDS))
        done = self.run_quorl("--csv", *options, name)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        return done.stdout

    def test_bom(self):
        plain = self.csv_of()
        self.assertEqual(self.csv_of("--bom"), b"\xef\xbb\xbf" + plain)
        self.assertTrue(plain.startswith(b"record,file_no,"))

    def test_separators(self):
        plain = self.csv_of().decode("utf-8")
        expected = list(csv.reader(io.StringIO(plain, newline="")))
        for given, sep in [(",", ","), (";", ";"), ("|", "|"), ("tab", "\t"), ("\t", "\t")]:
            for spelling in [["--separator", given], ["--separator=" + given]]:
                with self.subTest(spelling=spelling):
                    text = self.csv_of(*spelling).decode("utf-8")
                    self.assertEqual(list(csv.reader(io.StringIO(text, newline=""), delimiter=sep)), expected)
                    self.assertTrue(text.startswith("record%sfile_no%s" % (sep, sep)))

    def test_escape_formulas(self):
        rows = list(csv.DictReader(io.StringIO(self.csv_of("--escape-formulas").decode("utf-8"), newline="")))
        self.assertEqual([(r["from"], r["to"], r["title"]) for r in rows],
                         [("'=cmd", "'+1", "'-2+3"), ("'@SUM", "'\tx", "'\rline"),
                          ("safe", "a=b", '"quoted", and ; | é'), ("", "", "")])
        # Numbers never change: a negative size stays a number.
        self.assertEqual(rows[1]["size"], "-6")
        self.assertEqual([r["title"] for r in csv.DictReader(io.StringIO(self.csv_of().decode("utf-8"),
                                                                         newline=""))][0], "-2+3")

    def test_the_excel_recipe(self):
        name = self.file("old.dir", b"".join(self.RECORDS))
        self.check(["--csv", "--bom", "--separator", ";", "--escape-formulas", "-o", "list.csv", name], b"", 0)
        data = self.read("list.csv")
        self.assertTrue(data.startswith(b"\xef\xbb\xbfrecord;file_no;from;to;time;unix_time;size;title\r\n"))
        self.assertIn(b'0;1;"\'=cmd";"\'+1";1970-01-01T00:00:00Z;0;5;"\'-2+3"\r\n', data)

    def test_raw_is_the_whole_record(self):
        records = self.RECORDS + [record(5, b"AB\0hidden", b"\0x", -1, 0, b"t\0behind", spare=b"\xab\xcd")]
        name = self.file("r.dir", b"".join(records) + b"tail")
        done = self.run_quorl("--json", "--raw", name)
        values = [json.loads(line) for line in done.stdout.splitlines()]
        self.assertEqual([v["raw"] for v in values], [r.hex() for r in records])
        self.assertEqual(list(values[0])[-1], "raw")
        plain = [json.loads(line) for line in self.run_quorl("--json", name).stdout.splitlines()]
        self.assertEqual([{k: v for k, v in x.items() if k != "raw"} for x in values], plain)
        text = self.run_quorl("--csv", "--raw", "--separator", ";", name).stdout.decode("utf-8")
        rows = list(csv.DictReader(io.StringIO(text, newline=""), delimiter=";"))
        self.assertEqual([r["raw"] for r in rows], [r.hex() for r in records])
        self.assertTrue(text.startswith("record;file_no;from;to;time;unix_time;size;title;raw\r\n"))
        for r in rows:
            self.assertEqual(bytes.fromhex(r["raw"]), records[int(r["record"])])

    def test_refused_without_their_export(self):
        name = self.file("s.dir", b"".join(self.RECORDS))
        for args, message in [
            (["--bom", name], b"quorl: --bom goes with --csv\n"),
            (["--json", "--bom", name], b"quorl: --bom goes with --csv\n"),
            (["--separator", ";", name], b"quorl: --separator goes with --csv\n"),
            (["--separator", ",", "--json", name], b"quorl: --separator goes with --csv\n"),
            (["--escape-formulas", "--json", name], b"quorl: --escape-formulas goes with --csv\n"),
            (["--raw", name], b"quorl: --raw goes with --json or --csv\n"),
            (["--raw", "--utf8", name], b"quorl: --raw goes with --json or --csv\n"),
            (["--csv", "--separator", ":", name], b"quorl: unknown separator ':'; quorl takes , ; | or tab\n"),
            (["--csv", "--separator", ";;", name], b"quorl: unknown separator ';;'; quorl takes , ; | or tab\n"),
            (["--csv", "--separator=", name], b"quorl: unknown separator ''; quorl takes , ; | or tab\n"),
            (["--csv", "--separator"], b"quorl: --separator needs , ; | or tab\n"),
            (["--csv", "-o"], b"quorl: -o needs a file name\n"),
            (["--csv", "--output"], b"quorl: --output needs a file name\n"),
            (["--csv", "--output=", name], b"quorl: --output needs a file name\n"),
            (["--output=", name], b"quorl: --output needs a file name\n"),
        ]:
            with self.subTest(args=args):
                self.check(args, b"", 255, stderr=message)

    def test_an_empty_output_name_is_refused_before_any_input_is_read(self):
        # Standard input stays open: a quorl that read it would wait.
        self.assertEqual(self.run_holding_stdin(b"--json", b"--output=", b"-"),
                         (b"", lines(b"quorl: --output needs a file name\n"), 255))
        self.assertEqual(self.temporary_files(), [])


if __name__ == "__main__":
    main()
