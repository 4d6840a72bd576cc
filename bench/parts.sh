#!/bin/bash
# A message of 200,000 small parts (about 7.5 MB): pgpshow, which looks for
# signed and encrypted containers among them, against partshow showing the
# same message; both write the text to a file (no pager).  Medians of
# repeated runs; prints `name: value` lines, the ratio target is at most 2.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DATA=$BUILD/bench-data
REPEAT=${BENCH_REPEAT:-5}
PARTSHOW=$BUILD/helpers/partshow/partshow
PGPSHOW=$BUILD/helpers/pgpshow/pgpshow
mkdir -p "$DATA"
MSG=$DATA/parts-200k.eml

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
time_of() {
  local t0 t1
  t0=$(now)
  "$@" </dev/null >/dev/null 2>&1 || true
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

[ -s "$MSG" ] || python3 - "$MSG" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("From: a@example.org\nSubject: many parts\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=b\n\n")
    for n in range(200000):
        f.write("--b\nContent-Type: text/plain\n\npart %d\n" % n)
    f.write("--b--\n")
PY
cat "$MSG" >/dev/null
ours=$(for i in $(seq "$REPEAT"); do time_of "$PGPSHOW" -d "$MSG"; done | median)
base=$(for i in $(seq "$REPEAT"); do time_of "$PARTSHOW" -d "$MSG"; done | median)
echo "pgpshow-200k-parts-s: $ours"
echo "partshow-200k-parts-s: $base"
echo "pgpshow-200k-parts-over-partshow: $(ratio "$ours" "$base")"
