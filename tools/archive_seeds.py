#!/usr/bin/env python3
"""Seeds for the archive fuzzers: small ZIP archives (stored, deflated,
Zip64, a ZIP within a ZIP) into ZIP_DIR, and ISO 9660 images made by
genisoimage (plain and Joliet) without their 32 KiB system area, as
iso_fuzz takes them, into ISO_DIR.

    archive_seeds.py ZIP_DIR ISO_DIR
"""
import io
import os
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dirfile import record  # noqa: E402

RECORDS = b"".join([record(1, b"ALICE", b"BOB", 668942813, 1024, b"Minutes"),
                    record(2, b"\x80\x81", b"ALL", 700000000, -5, b"\xa0\xa1")])


def zipped(entries, method, **options):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method, **options) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


def main():
    zip_dir, iso_dir = sys.argv[1], sys.argv[2]
    entries = [("A/FILES.DIR", RECORDS), ("B.DIR", RECORDS[:114]), ("C/", b""), ("ü.dir", RECORDS)]
    seeds = {
        "stored.zip": zipped(entries, zipfile.ZIP_STORED),
        "deflated.zip": zipped(entries, zipfile.ZIP_DEFLATED),
        "nested.zip": zipped([("IN.ZIP", zipped(entries, zipfile.ZIP_DEFLATED)), ("X.DIR", RECORDS)],
                             zipfile.ZIP_STORED),
    }
    zip64 = io.BytesIO()
    with zipfile.ZipFile(zip64, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("BIG.DIR", "w", force_zip64=True) as f:
            f.write(RECORDS)
    seeds["zip64.zip"] = zip64.getvalue()
    for name, data in seeds.items():
        with open(os.path.join(zip_dir, name), "wb") as f:
            f.write(data)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "source")
        os.makedirs(os.path.join(source, "BBS"))
        for name, data in [("BBS/FILES.DIR", RECORDS), ("TOP.DIR", RECORDS), ("BBS/AREAS.ZIP", seeds["stored.zip"])]:
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        for name, options in [("plain.iso", []), ("joliet.iso", ["-J"])]:
            image = os.path.join(work, name)
            subprocess.run(["genisoimage", "-quiet", "-no-pad", *options, "-o", image, source], check=True)
            with open(image, "rb") as f:
                data = f.read()[16 * 2048:]
            with open(os.path.join(iso_dir, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
