#!/usr/bin/env python3
"""Archives and disc images: --each lists the directory files in ZIP
archives and ISO 9660 images, and in the archives within them, exactly as
it lists the same files unpacked into folders of the same names; what it
cannot read is told and skipped. Archives are made here with Python's
zipfile, images with genisoimage.

    container_test.py --exe PATH --version V [--crlf] [unittest args] [-- EMULATOR ARGS...]
"""
import io
import os
import shutil
import struct
import subprocess
import unittest
import zipfile
import zlib

from harness import Quorl, lines, main, record


RECORDS = [
    record(0x1A, b"ALICE", b"BOB", 668942813, 1024, b"Minutes"),
    record(0x2B, b"\x80\x81\x82", b"ALL", 669056530, -5, b"\xa0\xa1 \xe0\xe1"),
    record(0x3C, b"CAROL", b"ALL", 700000000, 42, b"Nightly backup"),
]

# A file area as its BBS kept it: names in any case, folders among files,
# files that are no directory files beside them.
LAYOUT = {
    "AREA1/FILES.DIR": RECORDS,
    "AREA1/notes.txt": None,
    "AREA2/deeper/Files.Dir": RECORDS[1:],
    "AREA2.DIR": RECORDS[:1],
    "a.dir": RECORDS[2:],
    "empty.dir": [],
}

# What every output of --each is compared in.
FORMATS = [[], ["--json"], ["--csv"], ["--summary"], ["--summary", "--json"], ["--summary", "--csv"],
           ["--codepage", "auto"], ["--utf8"]]


def content(records):
    return b"".join(records) if records is not None else b"not a directory file\n"


def zip_bytes(layout, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, records in layout.items():
            z.writestr(name, content(records) if isinstance(records, list) or records is None else records)
    return out.getvalue()


class Containers(Quorl):
    def put(self, path, data):
        full = os.path.join(self.dir.name, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def unpack(self, top, layout):
        for name, records in layout.items():
            self.put(os.path.join(top, name), content(records) if isinstance(records, list) or records is None
                     else records)

    def same_as_unpacked(self, args, name, formats=FORMATS):
        """quorl over `name` in folder "packed" gives, byte for byte, what it
        gives over the folder of that name in "unpacked". Typed as ./name:
        on Windows too a folder's walk then joins names with '/', as
        archives and images always do."""
        name = "./" + name
        for form in formats:
            with self.subTest(form=form):
                packed = self.run_quorl("--each", *form, *args, name, cwd="packed")
                unpacked = self.run_quorl("--each", *form, *args, name, cwd="unpacked")
                self.assertEqual(packed.stderr, unpacked.stderr)
                self.assertEqual(packed.stdout, unpacked.stdout)
                self.assertEqual(packed.returncode, unpacked.returncode)
                self.assertEqual(packed.returncode, 0)


class ZipArchives(Containers):
    def test_stored_and_deflated_list_as_the_files_unpacked(self):
        self.unpack("unpacked/AREAS.ZIP", LAYOUT)
        for method in [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]:
            with self.subTest(method=method):
                self.put("packed/AREAS.ZIP", zip_bytes(LAYOUT, method))
                self.same_as_unpacked([], "AREAS.ZIP")

    def test_known_by_content_in_a_folder_whatever_its_name(self):
        self.unpack("unpacked/arch/AREAS.ZIP", LAYOUT)
        self.unpack("unpacked/arch", {"B.DIR": RECORDS, "zz.dir": RECORDS[:1]})
        self.unpack("packed/arch", {"B.DIR": RECORDS, "zz.dir": RECORDS[:1], "readme.txt": None})
        # The archive named as a folder would be, without .zip.
        self.put("packed/arch/AREAS.ZIP", zip_bytes(LAYOUT))
        self.same_as_unpacked([], "arch", formats=FORMATS + [["-o", "out.xlsx", "--xlsx"]])

    def test_names_flagged_utf8_and_names_in_the_page_given(self):
        utf8 = {"Ñoño/ДИР.dir": RECORDS, "ü.DIR": RECORDS[:1]}
        self.unpack("unpacked/U.ZIP", utf8)
        self.put("packed/U.ZIP", zip_bytes(utf8))
        self.same_as_unpacked([], "U.ZIP", formats=[[], ["--json"]])
        # DOS names in code page 866 with no flag: written under ASCII
        # names of the same length, whose bytes are then replaced.
        dos = "ФАЙЛЫ/СПИСОК.DIR"
        placeholder = "FAJLY/SPISOK.DIR"
        raw = zip_bytes({placeholder: RECORDS})
        self.assertEqual(raw.count(placeholder.encode()), 2)
        self.put("packed/DOS.ZIP", raw.replace(placeholder.encode(), dos.encode("cp866")))
        self.unpack("unpacked/DOS.ZIP", {dos: RECORDS})
        self.same_as_unpacked(["--names-codepage", "866"], "DOS.ZIP", formats=[[], ["--csv"], ["--summary"]])
        # Without the page they read as 437.
        done = self.run_quorl("--each", "--summary", "DOS.ZIP", cwd="packed")
        self.assertIn(("DOS.ZIP/" + dos.encode("cp866").decode("cp437")).encode(), done.stdout)

    def test_a_zip_in_a_zip_stored_or_deflated(self):
        inner = zip_bytes({"IN/X.DIR": RECORDS})
        for method in [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]:
            with self.subTest(method=method):
                outer = io.BytesIO()
                with zipfile.ZipFile(outer, "w", method) as z:
                    z.writestr("A.DIR", content(RECORDS[:1]))
                    z.writestr("INNER.ZIP", inner)
                    z.writestr("Z.DIR", content(RECORDS[2:]))
                self.put("packed/OUTER.ZIP", outer.getvalue())
                self.unpack("unpacked/OUTER.ZIP", {"A.DIR": RECORDS[:1], "INNER.ZIP/IN/X.DIR": RECORDS,
                                                   "Z.DIR": RECORDS[2:]})
                self.same_as_unpacked([], "OUTER.ZIP")

    def test_the_guess_reads_ahead_in_stored_entries_as_in_files(self):
        # Text beyond ASCII only after the first block of 1,024 records:
        # the guess reads ahead for it, in a stored entry as in a file.
        late = [record(n, b"SYSOP", b"ALL", 700000000 + n, n, b"plain ascii") for n in range(1100)]
        late += [record(n, "Привет".encode("cp866"), b"ALL", 700000000, n, "Новые файлы недели".encode("cp866"))
                 for n in range(40)]
        layout = {"AREA/LATE.DIR": late}
        self.unpack("unpacked/L.ZIP", layout)
        self.put("packed/L.ZIP", zip_bytes(layout, zipfile.ZIP_STORED))
        self.same_as_unpacked([], "L.ZIP", formats=[["--codepage", "auto", "--json"], ["--summary", "--codepage", "auto"]])

    def test_zip64_past_65535_entries(self):
        # More entries than the end record can count: the Zip64 end record
        # holds them.
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
            z.writestr("A.DIR", content(RECORDS))
            for n in range(65600):
                z.writestr("m/%05d.txt" % n, b"")
            with z.open("Z.DIR", "w", force_zip64=True) as f:
                f.write(content(RECORDS[:1]))
        self.assertIn(b"PK\x06\x06", out.getvalue())
        self.put("packed/BIG.ZIP", out.getvalue())
        self.unpack("unpacked/BIG.ZIP", {"A.DIR": RECORDS, "Z.DIR": RECORDS[:1]})
        self.same_as_unpacked([], "BIG.ZIP", formats=[["--summary"]])

    def test_zip64_an_entry_past_4_gib(self):
        # A directory file whose local header lies past 4 GiB, behind a
        # filler entry of 4 GiB and more kept as a hole of a sparse file:
        # its offset and the filler's sizes only in Zip64 extra fields.
        filler, data, gap = b"FILL.BIN", content(RECORDS), (4 << 30) + 4096
        crc = 0
        zeros = bytes(1 << 24)
        for _ in range(gap // len(zeros)):
            crc = zlib.crc32(zeros, crc)
        crc = zlib.crc32(bytes(gap % len(zeros)), crc)

        def local(name, crc, size, zip64):
            extra = struct.pack("<HHQQ", 1, 16, size, size) if zip64 else b""
            small = 0xFFFFFFFF if zip64 else size
            return struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0, crc, small, small, len(name),
                               len(extra)) + name + extra

        def central(name, crc, size, offset):
            fields = ([size, size] if size >= 0xFFFFFFFF else []) + ([offset] if offset >= 0xFFFFFFFF else [])
            extra = struct.pack("<HH", 1, 8 * len(fields)) + struct.pack("<%dQ" % len(fields), *fields)
            small = min(size, 0xFFFFFFFF)
            return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0, crc, small, small, len(name),
                               len(extra), 0, 0, 0, 0, min(offset, 0xFFFFFFFF)) + name + extra

        head = local(filler, crc, gap, True)
        at = len(head) + gap
        entry = local(b"BIG.DIR", zlib.crc32(data), len(data), False) + data
        folder = central(filler, crc, gap, 0) + central(b"BIG.DIR", zlib.crc32(data), len(data), at)
        folder_at = at + len(entry)
        end64_at = folder_at + len(folder)
        tail = (struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 2, 2, len(folder), folder_at) +
                struct.pack("<IIQI", 0x07064B50, 0, end64_at, 1) +
                struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(folder), 0xFFFFFFFF, 0))
        path = os.path.join(self.dir.name, "packed", "HUGE.ZIP")
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(head)
            f.seek(gap, os.SEEK_CUR)
            f.write(entry + folder + tail)
        if os.stat(path).st_blocks * 512 > 1 << 30:
            os.remove(path)
            self.skipTest("this file system keeps no holes")
        with zipfile.ZipFile(path) as z:  # made as the format has it
            self.assertEqual([(i.filename, i.file_size, i.header_offset) for i in z.infolist()],
                             [("FILL.BIN", gap, 0), ("BIG.DIR", len(data), at)])
            self.assertEqual(z.read("BIG.DIR"), data)
        self.unpack("unpacked/HUGE.ZIP", {"BIG.DIR": RECORDS, "FILL.BIN": None})
        self.same_as_unpacked([], "HUGE.ZIP", formats=[[], ["--json"], ["--summary"]])

    def test_eight_deep_at_most(self):
        data = zip_bytes({"X.DIR": RECORDS})
        for _ in range(9):
            data = zip_bytes({"IN.ZIP": data}, zipfile.ZIP_STORED)
        self.put("deep.zip", data)
        path = b"deep.zip" + b"/IN.ZIP" * 9
        self.check(["--each", "--json", "deep.zip"], b"", 255,
                   stderr=b"quorl: '" + path + b"' is an archive within more than 8 others: not opened\n"
                          b"quorl: 'deep.zip' holds no directory file (no name ending in .dir)\n", binary=True)

    def test_names_codepage_takes_a_page_or_auto(self):
        self.check(["--names-codepage", "1251", "x.zip"], b"", 255,
                   stderr=b"quorl: unknown code page '1251' for names; --names-codepage needs a code page or auto: "
                          b"437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 865, 866, 869, 1125, MIK\n")

    def test_dos_names_in_the_page_guessed_from_them(self):
        # Names with no flag, in the page of the machine that made the
        # archive: each read as that page reads it, and the page told.
        cases = [  # page, names, what is told
            ("866", ["ФАЙЛЫ/СПИСОК.DIR", "ОБМЕН/НОВЫЕ ПРОГРАММЫ.DIR", "ОБМЕН/ИГРЫ.DIR"],
             b"names in code page 866 (Cyrillic), guessed from 39 letters\n"),
            ("850", ["ÁREAS/NIÑOS Y MÚSICA.DIR", "ÁREAS/CANCIÓN.DIR"],
             b"names in code page 850 (Western European), guessed from 1 letter\n"),
        ]
        for page, names, told in cases:
            with self.subTest(page=page):
                placeholders = ["ABCDEFGH"[k] * len(n.encode("cp" + page)) for k, n in enumerate(names)]
                raw = zip_bytes({p: RECORDS for p in placeholders})
                for p, n in zip(placeholders, names):
                    raw = raw.replace(p.encode(), n.encode("cp" + page))
                self.put("packed/DOS%s.ZIP" % page, raw)
                self.unpack("unpacked/DOS%s.ZIP" % page, {n: RECORDS for n in names})
                for args in (["--names-codepage", "auto"], ["--codepage", "auto"]):
                    packed = self.run_quorl("--each", "--summary", *args, "./DOS%s.ZIP" % page, cwd="packed")
                    unpacked = self.run_quorl("--each", "--summary", *args, "./DOS%s.ZIP" % page, cwd="unpacked")
                    self.assertEqual(packed.stdout, unpacked.stdout)
                    # Standard error's lines end as the platform ends them.
                    self.assertEqual(packed.stderr.replace(b"\r\n", b"\n"),
                                     b"quorl: './DOS%s.ZIP': " % page.encode() + told +
                                     unpacked.stderr.replace(b"\r\n", b"\n"))
                    self.assertEqual(packed.returncode, 0)
                # A page given is taken as given.
                given = self.run_quorl("--each", "--summary", "--codepage", "auto", "--names-codepage", "437",
                                       "./DOS%s.ZIP" % page, cwd="packed")
                self.assertNotIn(b"names in", given.stderr)
                self.assertIn(names[0].encode("cp" + page).decode("cp437").encode(), given.stdout)

    def test_without_each_says_to_give_it(self):
        self.put("x.zip", zip_bytes(LAYOUT))
        self.check(["x.zip"], b"", 255, stderr=b"quorl: 'x.zip' is an archive or a disc image: list the directory "
                   b"files in it with --each\n")

    def test_an_archive_with_no_directory_file_is_told(self):
        self.put("n.zip", zip_bytes({"readme.txt": None}))
        self.check(["--each", "--json", "n.zip"], b"", 0,
                   stderr=b"quorl: 'n.zip' holds no directory file (no name ending in .dir)\n", binary=True)


def patched(data, name, change):
    """The archive with `change` made to the local and central headers of
    entry `name`: change(header_bytes, is_central) -> new bytes."""
    data = bytearray(data)
    for signature, is_central, name_at in [(b"PK\x01\x02", True, 46), (b"PK\x03\x04", False, 30)]:
        at = 0
        while (at := data.find(signature, at)) >= 0:
            length = struct.unpack_from("<H", data, at + (28 if is_central else 26))[0]
            if bytes(data[at + name_at:at + name_at + length]) == name:
                data[at:at + name_at] = change(bytes(data[at:at + name_at]), is_central)
            at += 4
    return bytes(data)


class ToldAndSkipped(Containers):
    def listing_of(self, records, name):
        """quorl's listing of the records as a file `name`, as the platform
        writes it (line ends included)."""
        self.put("one/" + name, content(records))
        return self.run_quorl("--each", name, cwd="one").stdout

    def test_encrypted_other_method_and_bomb(self):
        layout = {"A.DIR": RECORDS, "SECRET.DIR": RECORDS, "SHRUNK.DIR": RECORDS, "Z.DIR": RECORDS[:1]}
        data = zip_bytes(layout)
        flags_at = {True: 8, False: 6}
        method_at = {True: 10, False: 8}

        def encrypted(h, central):
            flags = struct.unpack_from("<H", h, flags_at[central])[0] | 1
            return h[:flags_at[central]] + struct.pack("<H", flags) + h[flags_at[central] + 2:]

        def shrunk(h, central):
            return h[:method_at[central]] + struct.pack("<H", 1) + h[method_at[central] + 2:]

        data = patched(patched(data, b"SECRET.DIR", encrypted), b"SHRUNK.DIR", shrunk)
        self.put("t.zip", data)
        a, z = self.listing_of(RECORDS, "A.DIR"), self.listing_of(RECORDS[:1], "Z.DIR")
        expected = (a.replace(b"'A.DIR'", b"'t.zip/A.DIR'") + z.replace(b"'Z.DIR'", b"'t.zip/Z.DIR'")
                    + lines(b"\n  4 entries listed in 2 files.\n"))
        self.check(["--each", "t.zip"], expected, 255, binary=True,
                   stderr=b"quorl: 't.zip/SECRET.DIR' is encrypted: skipped\n"
                          b"quorl: 't.zip/SHRUNK.DIR' is compressed by method 1, which quorl does not read: skipped\n")
        done = self.run_quorl("--each", "--summary", "--csv", "t.zip")
        self.assertIn(b'"t.zip/SECRET.DIR",0,0,0,,,"","",0,"skipped: encrypted"\r\n"t.zip/SHRUNK.DIR",0,0,0,,,"","",0,'
                      b'"skipped: compressed by a method quorl does not read"\r\n', done.stdout)

    def test_a_bomb_is_told_not_inflated(self):
        zeros = b"\0" * (20 << 20)
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            z.writestr("BOMB.DIR", zeros)
        info = zipfile.ZipFile(io.BytesIO(out.getvalue())).getinfo("BOMB.DIR")
        self.assertGreater(info.file_size, 1000 * (info.compress_size + 1))
        self.put("b.zip", out.getvalue())
        self.check(["--each", "b.zip"], b"", 255,
                   stderr=b"quorl: 'b.zip/BOMB.DIR' says it inflates to 20971520 bytes, more than 1000 times its "
                          b"compressed size or past 4 GiB: not inflated, skipped\n")

    def test_a_crc_mismatch_is_the_file_failure_after_its_records(self):
        for method in [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]:
            with self.subTest(method=method):
                def wrong_crc(h, central):
                    at = 16 if central else 14
                    crc = struct.unpack_from("<I", h, at)[0] ^ 1
                    return h[:at] + struct.pack("<I", crc) + h[at + 4:]

                self.put("c.zip", patched(zip_bytes({"C.DIR": RECORDS}, method), b"C.DIR", wrong_crc))
                listed = self.listing_of(RECORDS, "C.DIR").replace(b"'C.DIR'", b"'c.zip/C.DIR'")
                told = (b"quorl: cannot read 'c.zip/C.DIR': its CRC-32 is not the one the archive holds "
                        b"(the data is damaged)\n")
                self.check(["--each", "c.zip"], listed, 255, stderr=told, binary=True)
                self.check(["--each", "--summary", "--csv", "c.zip"],
                           b"file,bytes,records,tail_bytes,first,last,codepage,guess,letters,error\r\n"
                           b'"c.zip/C.DIR",342,3,0,1991-03-14T09:26:53Z,1992-03-07T20:26:40Z,"437","given",0,'
                           b'"cannot read: its CRC-32 is not the one the archive holds (the data is damaged)"\r\n',
                           255, stderr=told, binary=True)

    def test_a_cut_off_archive_lists_what_it_can(self):
        data = zip_bytes({"A.DIR": RECORDS, "B.DIR": RECORDS * 50, "C.DIR": RECORDS})
        b_at = data.find(b"PK\x03\x04", 4)
        cut = data[:b_at + 200]
        self.put("cut.zip", cut)
        a = self.listing_of(RECORDS, "A.DIR").replace(b"'A.DIR'", b"'cut.zip/A.DIR'")
        # Its end record gone, the archive is known by its first local
        # header, and its entries found from there.
        self.check(["--each", "cut.zip"], a + lines(b"\n  3 entries listed in 1 file.\n"), 255, binary=True,
                   stderr=b"quorl: 'cut.zip/B.DIR' is not where the archive's directory says (the archive is damaged "
                          b"or cut off): skipped\n"
                          b"quorl: 'cut.zip' is damaged: its directory is cut off; what could be read of it was listed\n")


@unittest.skipUnless(shutil.which("genisoimage"), "needs genisoimage")
class Images(Containers):
    def image(self, source, path, *options):
        os.makedirs(os.path.dirname(os.path.join(self.dir.name, path)), exist_ok=True)
        subprocess.run(["genisoimage", "-quiet", *options, "-o", os.path.join(self.dir.name, path),
                        os.path.join(self.dir.name, source)], check=True)

    def test_plain_and_joliet_names_list_as_the_files_unpacked(self):
        plain = {"BBS/AREA1/FILES.DIR": RECORDS, "BBS/B.DIR": RECORDS[:1], "TOP.DIR": RECORDS[2:],
                 "README.TXT": None}
        self.unpack("source", plain)
        self.image("source", "packed/CD.ISO")
        self.unpack("unpacked/CD.ISO", plain)
        self.same_as_unpacked([], "CD.ISO")
        joliet = {"Long folder name/Files of area one.dir": RECORDS, "Ünïcode.dir": RECORDS[:1]}
        self.unpack("jsource", joliet)
        self.image("jsource", "packed/J.ISO", "-J")
        self.unpack("unpacked/J.ISO", joliet)
        self.same_as_unpacked([], "J.ISO", formats=[[], ["--json"], ["--summary"]])
        # Rock Ridge names, as the system that made the image wrote them.
        rock = {"lower case/files of area one.dir": RECORDS, "a.b.c.DIR": RECORDS[:1], "x;1.dir": RECORDS[2:]}
        self.unpack("rsource", rock)
        self.image("rsource", "packed/R.ISO", "-R")
        self.unpack("unpacked/R.ISO", rock)
        self.same_as_unpacked([], "R.ISO", formats=[[], ["--summary"]])

    def test_a_folder_that_leads_back_is_told_not_followed(self):
        self.put("source/TOP.DIR", content(RECORDS))
        self.put("source/LOOP/IN.DIR", content(RECORDS))
        self.image("source", "loop.iso")
        with open(os.path.join(self.dir.name, "loop.iso"), "r+b") as f:
            image = bytearray(f.read())
            root = image[16 * 2048 + 156:16 * 2048 + 156 + 34]
            root_at = struct.unpack_from("<I", root, 2)[0] * 2048
            # LOOP's record in the root folder made to point at the root.
            at = image.index(b"\x04LOOP", root_at) - 32
            image[at + 2:at + 10] = root[2:10]
            image[at + 10:at + 18] = root[10:18]
            f.seek(0)
            f.write(image)
        top = self.run_quorl("TOP.DIR", cwd="source").stdout.replace(b"'TOP.DIR'", b"'loop.iso/TOP.DIR'")
        self.check(["--each", "loop.iso"], top, 255, binary=True,
                   stderr=b"quorl: 'loop.iso/LOOP' is a folder met before in the image (a loop): not walked again\n")

    def test_a_file_in_two_extents_reads_as_one(self):
        # Files past 4 GiB are kept in several extents, each but the last
        # flagged (bit 7); here a file's record is cut in two such records
        # by hand: its first sector, then the rest.
        records = (RECORDS * 12)[:36]
        self.put("source/BIG.DIR", content(records))
        self.image("source", "two.iso")
        with open(os.path.join(self.dir.name, "two.iso"), "r+b") as f:
            image = bytearray(f.read())
            root = image[16 * 2048 + 156:16 * 2048 + 156 + 34]
            root_at = struct.unpack_from("<I", root, 2)[0] * 2048
            at = image.index(b"BIG.DIR;1", root_at) - 33
            length = image[at]
            first = bytearray(image[at:at + length])
            extent, size = struct.unpack_from("<I", first, 2)[0], struct.unpack_from("<I", first, 10)[0]
            self.assertGreater(size, 2048)
            second = bytearray(first)
            struct.pack_into("<I", first, 10, 2048)
            struct.pack_into(">I", first, 14, 2048)
            first[25] |= 0x80
            struct.pack_into("<I", second, 2, extent + 1)
            struct.pack_into(">I", second, 6, extent + 1)
            struct.pack_into("<I", second, 10, size - 2048)
            struct.pack_into(">I", second, 14, size - 2048)
            folder_end = root_at + 2048
            rest = image[at + length:folder_end]
            image[at:folder_end] = (first + second + rest)[:folder_end - at]
            self.assertEqual(image[folder_end - length:folder_end], bytes(length))  # nothing was lost
            f.seek(0)
            f.write(image)
        whole = self.run_quorl("--each", "--json", "BIG.DIR", cwd="source").stdout
        self.check(["--each", "--json", "two.iso"], whole.replace(b'"BIG.DIR"', b'"two.iso/BIG.DIR"'), 0,
                   binary=True)

    def test_a_zip_in_an_image_in_a_folder(self):
        self.put("source/BBS/AREAS.ZIP", zip_bytes(LAYOUT))
        self.put("source/TOP.DIR", content(RECORDS))
        self.image("source", "packed/cds/DISC.ISO")
        self.unpack("unpacked/cds/DISC.ISO/BBS/AREAS.ZIP", LAYOUT)
        self.unpack("unpacked/cds/DISC.ISO", {"TOP.DIR": RECORDS})
        self.same_as_unpacked([], "cds")


if __name__ == "__main__":
    main()
