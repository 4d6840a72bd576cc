#!/bin/bash
# The MIME library over every message of the shared MIME corpus, read in
# place: partshow shows each one without failing, and its parts (count,
# types, decoded bytes) equal python's email package's, apart from the
# files scripts/mime-compare.py lists with the reason.
. "$(dirname "$0")/lib/common.sh"
need_shared corpora/mime "the MIME messages of corpora/mime"
command -v python3 >/dev/null || skip "needs python3 for the comparison"

for f in "$SHARED"/corpora/mime/*; do
  if LANG=C.UTF-8 MAILCAPS=/nonexistent "$E/bin/partshow" -d "$f" </dev/null >"$WORK/out" 2>"$WORK/err"; then
    ok
  else
    bad "partshow -d $(basename "$f"): $(head -3 "$WORK/err")"
  fi
done
if python3 "$SRC/scripts/mime-compare.py" "$E/bin/partshow" "$SHARED"/corpora/mime/* >"$WORK/compare"; then
  ok
else
  bad "parts differ from python's"
  grep -v '^ok\|^known' "$WORK/compare"
fi
finish
