#!/usr/bin/env bash
# What a file of an archive costs quorl beyond its records: --each over
# 1,000 files of 100 records (10 folders of 100 files) against one file of
# the same 100,000 records, in instructions (callgrind) and wall time, each
# beside cat of the same files; and what --codepage auto costs across the
# 1,000 files against the same guesses in single runs.
# Needs valgrind: apt-get install valgrind
# Usage: bench/archive_bench.sh [WORKDIR]   (WORKDIR needs about 25 MB; default a temp dir)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
build="$work/build"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target quorl >/dev/null
quorl="$build/quorl"

# The same 100,000 random records, once in one file and once cut into
# 1,000 files; and the same again as Cyrillic text in code page 866.
python3 - "$root/bench" "$work" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
from random_dir import random_records
work = sys.argv[2]
for kind, cyrillic in [("random", False), ("cyrillic", True)]:
    if os.path.exists(os.path.join(work, kind + ".dir")):
        continue
    records = list(random_records(100000, 7, cyrillic=cyrillic))
    with open(os.path.join(work, kind + ".dir"), "wb") as f:
        f.write(b"".join(records))
    for n in range(1000):
        folder = os.path.join(work, kind, "area%02d" % (n // 100))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "files%03d.dir" % (n % 100)), "wb") as f:
            f.write(b"".join(records[100 * n:100 * n + 100]))
PY

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "compiler: $(c++ --version | head -n1)"

instructions() {  # COMMAND...: instructions callgrind counts in user space (the kernel's work is not counted)
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

files() { find "$work/$1" -name '*.dir' | LC_ALL=C sort; }

for kind in random cyrillic; do
  mapfile -t each_files < <(files "$kind")
  cat_one=$(instructions cat "$work/$kind.dir")
  cat_many=$(instructions cat "${each_files[@]}")
  cat_per_file=$(( (cat_many - cat_one) / 1000 ))
  echo "$kind records: cat pays $cat_per_file instructions a file more for 1,000 files than for one of the same bytes"
  for options in "--json" "--csv" "" "--codepage 866 --json"; do
    [ "$kind" = random ] || [ "$options" = "--codepage 866 --json" ] || continue
    one=$(instructions "$quorl" $options "$work/$kind.dir")
    many=$(instructions "$quorl" --each $options "$work/$kind")
    per_file=$(( (many - one) / 1000 ))
    echo "  quorl --each ${options:---listing} over 1,000 files: $many instructions, one file: $one;" \
         "$per_file a file more, $(( per_file - cat_per_file )) beyond cat's"
  done
done

# --codepage auto: the 1,000 guesses in one run against the same guesses in
# single runs (100 files of the 1,000, each run's guess measured as auto
# minus the page given).
mapfile -t each_files < <(files cyrillic)
given=$(instructions "$quorl" --each --codepage 866 --json "$work/cyrillic")
guessed=$(instructions "$quorl" --each --codepage auto --json "$work/cyrillic" 2>/dev/null)
echo "--codepage auto over 1,000 Cyrillic files in one run: $(( (guessed - given) / 1000 )) instructions a guess"
single=0
for i in $(seq 0 10 999); do
  f=${each_files[$i]}
  a=$(instructions "$quorl" --codepage auto --json "$f")
  g=$(instructions "$quorl" --codepage 866 --json "$f")
  single=$(( single + a - g ))
done
echo "  the same guesses in single runs (100 files): $(( single / 100 )) instructions a guess"

# Wall times: the fastest of 15 runs, output to /dev/null.
python3 - "$quorl" "$work" <<'PY'
import glob, os, subprocess, sys, time
quorl, work = sys.argv[1], sys.argv[2]
files = sorted(glob.glob(os.path.join(work, "random", "*", "*.dir")))
def fastest(command, runs=15):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best * 1000
print("wall time, fastest of 15 runs, output to /dev/null:")
print("  cat of the 1,000 files: %.1f ms; cat of the one file: %.1f ms" %
      (fastest(["cat"] + files), fastest(["cat", os.path.join(work, "random.dir")])))
for options in [["--json"], ["--csv"], []]:
    print("  quorl %s: --each over the 1,000 files %.1f ms; the one file %.1f ms" %
          (" ".join(options) or "(listing)", fastest([quorl, "--each"] + options + [os.path.join(work, "random")]),
           fastest([quorl] + options + [os.path.join(work, "random.dir")])))
PY
