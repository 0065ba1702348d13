#!/usr/bin/env bash
# The README's routes into DuckDB and pandas, run when the tool is here
# (neither is a Debian package everywhere; sqlite3's and the workbook's are
# in the tests): each loads the same records and prints what it read, to
# compare with quorl --json.
#
#   bench/routes.sh path/to/quorl
set -euo pipefail
quorl=$(realpath "${1:-build/quorl}")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/random_dir.py" --ascii 1000 a.dir >/dev/null
"$quorl" --each --json -o records.jsonl a.dir
"$quorl" --each --csv -o records.csv a.dir
python3 - <<'PY' > want.txt
import json
for line in open("records.jsonl", encoding="utf-8"):
    r = json.loads(line)
    print(json.dumps([r["file"], r["record"], r["file_no"], r["from"], r["to"], r["size"], r["title"]]))
PY

if command -v duckdb >/dev/null; then
  for source in "read_json_auto('records.jsonl')" "read_csv('records.csv', allow_quoted_nulls=false)"; do
    duckdb -json -c "SELECT file, record, file_no, \"from\", \"to\", size, title FROM $source ORDER BY record" |
      python3 -c 'import json, sys; [print(json.dumps(list(r.values()))) for r in json.load(sys.stdin)]' > got.txt
    if cmp -s want.txt got.txt; then echo "duckdb $source: every field exact"; else echo "duckdb $source: DIFFERS"; fi
  done
else
  echo "duckdb: not here"
fi

# pandas from any Python 3 that has it (Debian's python3-pandas is
# Debian's own python3's).
pandas_python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import pandas" 2>/dev/null; then pandas_python=$candidate; break; fi
done
if [ -n "$pandas_python" ]; then
  "$pandas_python" - <<'PY'
import json
import pandas as pd
text = {"from": str, "to": str, "title": str}
want = open("want.txt", encoding="utf-8").read()
for name, frame in [("read_json(lines=True)", pd.read_json("records.jsonl", lines=True, dtype=text)),
                    ("read_csv(keep_default_na=False)", pd.read_csv("records.csv", keep_default_na=False, dtype=text))]:
    got = "".join(json.dumps([r["file"], int(r["record"]), int(r["file_no"]), r["from"], r["to"], int(r["size"]),
                              r["title"]]) + "\n" for r in frame.to_dict("records"))
    print(f"pandas {name}: " + ("every field exact" if got == want else "DIFFERS"))
PY
else
  echo "pandas: not here"
fi
