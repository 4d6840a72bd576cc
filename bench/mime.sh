#!/bin/bash
# Parsing and decoding a 20 MB message: a short text part and a large base64
# attachment (deterministic bytes), every part decoded into files by
# "partshow -x", against python's email package doing the same (parse, then
# write each leaf's decoded payload), and composing a batch send with a 20
# MB attachment against python's EmailMessage building the same message.
# Medians of repeated runs; prints `name: value` lines, the ratio targets
# are at most 0.2 (decoding) and 0.5 (composing).
set -eu
. "$(dirname "$0")/lib.sh"
PARTSHOW=$BUILD/helpers/partshow/partshow
mkdir -p "$DATA"
MSG=$DATA/mime-20mb.eml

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

# Composing: a batch send with a 20 MB attachment through vekprog (the
# message built and handed to postout-spool, which queues it), against
# python building the same message with email.message.EmailMessage and
# writing it out.  The ratio target is at most 0.5.
ADATA=$(cd "$DATA" && pwd)
T=$ADATA/tree
cmake --install "$BUILD" --prefix "$T" >/dev/null
BIG=$ADATA/attach-20mb.bin
[ -s "$BIG" ] || python3 -c '
import random, sys
rnd = random.Random(22)
sys.stdout.buffer.write(rnd.randbytes(20 * 1024 * 1024))' >"$BIG"
HOMEDIR=$ADATA/compose-home
rm -rf "$HOMEDIR"
mkdir -p "$HOMEDIR/folders" "$HOMEDIR/tmp"
install -m 600 "$T/vekrc.def" "$HOMEDIR/vek.rc"
printf 'tmpdir = %s/tmp/\npopserver = mailhub\nsmtpcommand = %%b/postout-spool %%F %%h %%u@%%d -%%T\n' \
  "$HOMEDIR" >>"$HOMEDIR/vek.rc"
compose_ours() {
  rm -rf "$ADATA/spool"
  mkdir -p "$ADATA/spool/mqueue"
  printf 1 >"$ADATA/spool/mqueue/sequence.seq"
  echo "The file." | (cd "$HOMEDIR" && env -i PATH=/usr/bin:/bin VEK="$T" HOME="$HOMEDIR" USER=joe \
    LANG=C.UTF-8 SPOOL="$ADATA/spool" "$T/bin/vekprog" -u joe -s big -a "$BIG" ann@x.test)
}
PY_COMPOSE='
import sys
from email.message import EmailMessage
m = EmailMessage()
m["From"] = "joe@pc1.test"
m["To"] = "ann@x.test"
m["Subject"] = "big"
m.set_content("The file.\n")
with open(sys.argv[1], "rb") as f:
    m.add_attachment(f.read(), maintype="application", subtype="octet-stream",
                     filename="attach-20mb.bin")
with open(sys.argv[2], "wb") as out:
    out.write(m.as_bytes())
'
compose_py() { python3 -c "$PY_COMPOSE" "$BIG" "$DATA/compose-py.eml"; }
compose_ours >/dev/null 2>&1 || true
queued=$(ls "$ADATA/spool/mqueue"/*.txt 2>/dev/null | head -1)
if [ -z "$queued" ] || ! grep -q '^Content-Type: multipart/mixed' "$queued"; then
  echo "compose-attach-20mb-failed: 1"
else
  ours=$(for i in $(seq "$REPEAT"); do time_of compose_ours; done | median)
  py=$(for i in $(seq "$REPEAT"); do time_of compose_py; done | median)
  echo "compose-attach-20mb-s: $ours"
  echo "compose-attach-20mb-python-s: $py"
  echo "compose-attach-20mb-over-python: $(ratio "$ours" "$py")"
fi
