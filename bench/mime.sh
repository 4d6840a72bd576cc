#!/bin/bash
# Parsing and decoding a 20 MB message: a short text part and a large base64
# attachment (deterministic bytes), every part decoded into files by
# "partshow -x", against python's email package doing the same (parse, then
# write each leaf's decoded payload).  Medians of repeated runs; prints
# `name: value` lines, the ratio target is at most 0.2.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DATA=$BUILD/bench-data
REPEAT=${BENCH_REPEAT:-5}
PARTSHOW=$BUILD/helpers/partshow/partshow
mkdir -p "$DATA"
MSG=$DATA/mime-20mb.eml

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
time_of() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || true
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

[ -s "$MSG" ] || python3 - "$MSG" <<'PY'
import base64, random, sys
rnd = random.Random(20)
blob = bytes(rnd.getrandbits(8) for _ in range(15 * 1024 * 1024))
b64 = base64.encodebytes(blob).replace(b"\n", b"\r\n")
with open(sys.argv[1], "wb") as f:
    f.write(b"From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
            b"--=_b\r\nContent-Type: text/plain; charset=utf-8\r\n"
            b"Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9\r\n"
            b"--=_b\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" + b64 + b"--=_b--\r\n")
PY
PY_DECODE='
import email, os, sys
with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f)
n = 0
for part in msg.walk():
    if part.is_multipart():
        continue
    n += 1
    with open(os.path.join(sys.argv[2], str(n)), "wb") as out:
        out.write(part.get_payload(decode=True) or b"")
'
py_run() { rm -rf "$DATA/mime-py"; mkdir "$DATA/mime-py"; python3 -c "$PY_DECODE" "$MSG" "$DATA/mime-py"; }
our_run() { rm -rf "$DATA/mime-ours"; mkdir "$DATA/mime-ours"; "$PARTSHOW" -x "$DATA/mime-ours" "$MSG"; }
cat "$MSG" >/dev/null
echo "mime-message-mb: $(awk -v s="$(stat -c %s "$MSG")" 'BEGIN {printf "%.0f", s / 1048576}')"
ours=$(for i in $(seq "$REPEAT"); do time_of our_run; done | median)
py=$(for i in $(seq "$REPEAT"); do time_of py_run; done | median)
cmp -s "$DATA/mime-ours/2" "$DATA/mime-py/2" || echo "mime-decode-20mb-mismatch: 1"
echo "mime-decode-20mb-s: $ours"
echo "mime-decode-20mb-python-s: $py"
echo "mime-decode-20mb-over-python: $(ratio "$ours" "$py")"
