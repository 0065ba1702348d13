#!/usr/bin/env bash
# Measures the listing: instructions per record, wall time against cat, peak
# memory, a 5 GiB sparse file, start-up, and the per-record micro-benchmarks.
# Needs valgrind, hyperfine, GNU time and Google Benchmark:
#   apt-get install valgrind hyperfine time libbenchmark-dev
# Usage: bench/run.sh [WORKDIR]   (WORKDIR needs about 1.3 GB; default a temp dir)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
build="$work/build"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORL_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
quorl="$build/quorl"

gen() { [ -f "$work/$2" ] || python3 "$root/bench/random_dir.py" "$1" "$work/$2"; }
gen 1000000 m1.dir
gen 100000 k100.dir
gen 10 ten.dir
gen 9198 mb1.dir                      # about 1 MB
[ -f "$work/gb1.dir" ] || for _ in $(seq 9); do cat "$work/m1.dir"; done > "$work/gb1.dir"   # about 1 GB
: > "$work/empty.dir"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "compiler: $(c++ --version | head -n1)"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$quorl" "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
full=$(instructions "$work/k100.dir")
empty=$(instructions "$work/empty.dir")
echo "instructions per record (callgrind, 100,000 records minus empty file): $(( (full - empty) / 100000 ))"

ratio() {  # ratio of mean times of quorl and cat on the same file, output to /dev/null
  hyperfine -N --warmup 3 --runs "$2" --output=null --style none --export-json "$work/h.json" \
    "cat $1" "$quorl $1" >/dev/null 2>&1
  python3 - "$work/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
cat, quorl = r[0]["mean"], r[1]["mean"]
print(f"cat {cat * 1000:.2f} ms, quorl {quorl * 1000:.2f} ms, ratio {quorl / cat:.2f}")
PY
}
echo "1,000,000 records (114 MB), wall time: $(ratio "$work/m1.dir" 20)"
echo "10 records, wall time (start-up): $(ratio "$work/ten.dir" 200)"

rss() { /usr/bin/time -f %M "$quorl" "$1" 2>&1 >/dev/null | tail -n1; }
echo "peak resident memory: 1 MB input $(rss "$work/mb1.dir") KiB, 1 GB input $(rss "$work/gb1.dir") KiB"

truncate -s 5G "$work/sparse.dir"
echo "5 GiB sparse file: $("$quorl" "$work/sparse.dir" | tail -n1 | sed 's/^ *//')"
rm -f "$work/sparse.dir"

"$build/bench/row_bench" --benchmark_min_time=0.5
