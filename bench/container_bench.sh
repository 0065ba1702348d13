#!/usr/bin/env bash
# What reading directory files inside a ZIP archive or an ISO 9660 image
# costs quorl against the same files unpacked: --each over 1,000 files of
# 100 random records (10 folders of 100 files) as a folder, as a stored
# ZIP, as a deflated ZIP and as an image, in instructions (callgrind).
# Needs valgrind and genisoimage: apt-get install valgrind genisoimage
# Usage: bench/container_bench.sh [WORKDIR]   (WORKDIR needs about 60 MB; default a temp dir)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
build="$work/build"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target quorl >/dev/null
quorl="$build/quorl"

# The same 1,000 files unpacked in folder/area, in stored/area (a stored
# ZIP named as the folder is), deflated/area and image/area.
python3 - "$root/bench" "$work" <<'PY'
import os, subprocess, sys, zipfile
sys.path.insert(0, sys.argv[1])
from random_dir import random_records
work = sys.argv[2]
if not os.path.exists(os.path.join(work, "image", "area")):
    records = list(random_records(100000, 7))
    files = []
    for n in range(1000):
        name = "area%02d/files%03d.dir" % (n // 100, n % 100)
        data = b"".join(records[100 * n:100 * n + 100])
        path = os.path.join(work, "folder", "area", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        files.append((name, data))
    for kind, method in [("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED)]:
        os.makedirs(os.path.join(work, kind), exist_ok=True)
        with zipfile.ZipFile(os.path.join(work, kind, "area"), "w", method) as z:
            for name, data in files:
                z.writestr(name, data)
    os.makedirs(os.path.join(work, "image"), exist_ok=True)
    subprocess.run(["genisoimage", "-quiet", "-o", os.path.join(work, "image", "area"),
                    os.path.join(work, "folder", "area")], check=True)
PY

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "compiler: $(c++ --version | head -n1)"

instructions() {  # COMMAND...: instructions callgrind counts in user space
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# The instructions spent in zlib's inflate (its callees included), which
# the deflated archive's own cost is measured without.
inflating() {  # COMMAND...
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*:inflate \[.*/\1/p' | tr -d , | head -n1
  rm -f "$out"
}

for options in "" "--json" "--summary"; do
  folder=$(cd "$work/folder" && instructions "$quorl" --each $options area)
  echo "quorl --each ${options:---listing}: the 1,000 files unpacked: $folder instructions"
  for kind in stored deflated image; do
    n=$(cd "$work/$kind" && instructions "$quorl" --each $options area)
    echo "  as $kind: $n instructions, $(python3 -c "print('%.2f' % ($n / $folder))") times the folder's"
    if [ "$kind" = deflated ]; then
      z=$(cd "$work/$kind" && inflating "$quorl" --each $options area)
      echo "    of them zlib's inflate: ${z:-0}; the rest $(python3 -c "print('%.2f' % (($n - ${z:-0}) / $folder))") times the folder's"
    fi
  done
done
