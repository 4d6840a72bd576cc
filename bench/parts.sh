#!/bin/bash
# A message of 200,000 small parts (about 7.5 MB): pgpshow, which looks for
# signed and encrypted containers among them, against partshow showing the
# same message; both write the text to a file (no pager).  Medians of
# repeated runs; prints `name: value` lines, the ratio target is at most 2.
set -eu
. "$(dirname "$0")/lib.sh"
PARTSHOW=$BUILD/helpers/partshow/partshow
PGPSHOW=$BUILD/helpers/pgpshow/pgpshow
mkdir -p "$DATA"
MSG=$DATA/parts-200k.eml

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
