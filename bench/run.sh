#!/usr/bin/env bash
# Measures the listing, the --utf8 listing and the two exports (--json,
# --csv, and with their options): instructions per record, wall time against
# cat, peak memory, a 5 GiB sparse file, start-up, and the per-record
# micro-benchmarks.
# Needs valgrind, hyperfine, GNU time and Google Benchmark:
#   apt-get install valgrind hyperfine time libbenchmark-dev
# Usage: bench/run.sh [WORKDIR]   (WORKDIR needs about 1.4 GB; default a temp dir)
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
[ -f "$work/ascii.dir" ] || python3 "$root/bench/random_dir.py" --ascii 100000 "$work/ascii.dir"
[ -f "$work/cyrillic.dir" ] || python3 "$root/bench/random_dir.py" --cyrillic 100000 "$work/cyrillic.dir"
[ -f "$work/m1ascii.dir" ] || python3 "$root/bench/random_dir.py" --ascii 1000000 "$work/m1ascii.dir"
gen 9198 mb1.dir                      # about 1 MB
[ -f "$work/gb1.dir" ] || for _ in $(seq 9); do cat "$work/m1.dir"; done > "$work/gb1.dir"   # about 1 GB
: > "$work/empty.dir"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "compiler: $(c++ --version | head -n1)"

instructions() {  # OPTIONS FILE
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$quorl" $1 "$2" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
per_record() {  # OPTION FILE: instructions per record of a 100,000-record file, minus an empty file
  echo $(( ($(instructions "$1" "$2") - $(instructions "$1" "$work/empty.dir")) / 100000 ))
}
echo "instructions per record (callgrind, 100,000 records minus empty file):"
for option in "" --utf8 --json --csv --xlsx "--each --csv" "--each --xlsx"; do
  echo "  ${option:-listing}: random records $(per_record "$option" "$work/k100.dir")," \
       "ASCII text $(per_record "$option" "$work/ascii.dir")," \
       "--codepage 866 random $(per_record "--codepage 866 $option" "$work/k100.dir")," \
       "--codepage 866 Cyrillic text $(per_record "--codepage 866 $option" "$work/cyrillic.dir")"
done
ratio() {  # FILE [OPTIONS]: --xlsx's instructions a record over --csv's
  local csv xlsx
  csv=$(per_record "$2 --csv" "$1")
  xlsx=$(per_record "$2 --xlsx" "$1")
  echo "$xlsx $csv" | awk '{ printf "%.2f", $1 / $2 }'
}
echo "--xlsx against --csv: random records $(ratio "$work/k100.dir")x," \
     "ASCII text $(ratio "$work/ascii.dir")x, Cyrillic text $(ratio "$work/cyrillic.dir" "--codepage 866")x"
echo "--codepage auto against --codepage 866 on the same 100,000 records (whole runs, callgrind):"
for option in "" --utf8 --json --csv; do
  for file in k100.dir cyrillic.dir; do
    given=$(instructions "--codepage 866 $option" "$work/$file")
    guessed=$(instructions "--codepage auto $option" "$work/$file")
    echo "  ${option:-listing}, $file: $given and $guessed instructions," \
         "+$(( guessed - given )) ($(python3 -c "print(f'{100 * ($guessed - $given) / $given:.2f}')")%)"
  done
done
head -c 684 "$work/cyrillic.dir" > "$work/six.dir"
given=$(instructions "--codepage 866 --utf8" "$work/six.dir")
guessed=$(instructions "--codepage auto --utf8" "$work/six.dir")
echo "  whole run on 6 Cyrillic records with --utf8: $given and $guessed instructions," \
     "$(python3 -c "print(f'{$guessed / $given:.3f}')") times"
for option in "--json --raw" "--csv --raw" "--csv --bom --separator ; --escape-formulas"; do
  echo "  $option: random records $(per_record "$option" "$work/k100.dir")," \
       "ASCII text $(per_record "$option" "$work/ascii.dir")"
done

ratio() {  # FILE RUNS [OPTION]: mean times of cat and quorl on the same file, output to /dev/null
  hyperfine -N --warmup 3 --runs "$2" --output=null --style none --export-json "$work/h.json" \
    "cat $1" "$quorl ${3:+$3 }$1" >/dev/null 2>&1
  python3 - "$work/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
cat, quorl = r[0]["mean"], r[1]["mean"]
print(f"cat {cat * 1000:.2f} ms, quorl {quorl * 1000:.2f} ms, ratio {quorl / cat:.2f}")
PY
}
for option in "" --utf8 --json --csv; do
  echo "${option:-listing}, 1,000,000 records (114 MB), wall time: $(ratio "$work/m1.dir" 20 "$option")"
  echo "${option:-listing}, 1,000,000 records of ASCII text, wall time: $(ratio "$work/m1ascii.dir" 20 "$option")"
done
echo "10 records, wall time (start-up): $(ratio "$work/ten.dir" 200)"

rss() { /usr/bin/time -f %M "$quorl" $1 "$2" 2>&1 >/dev/null | tail -n1; }
for option in "" --utf8 --json --csv; do
  echo "${option:-listing}, peak resident memory: 1 MB input $(rss "$option" "$work/mb1.dir") KiB," \
       "1 GB input $(rss "$option" "$work/gb1.dir") KiB"
done

truncate -s 5G "$work/sparse.dir"
echo "5 GiB sparse file: $("$quorl" "$work/sparse.dir" | tail -n1 | sed 's/^ *//')"
rm -f "$work/sparse.dir"

"$build/bench/row_bench" --benchmark_min_time=0.5

echo "the code-page guess on held-out text (needs the gettext translations in /usr/share/locale):"
python3 "$root/bench/guess_accuracy.py" "$build/bench/guess_bench" "$work"
