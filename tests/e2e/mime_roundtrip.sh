#!/bin/bash
# Mail vekprog sends, read back by python's email package (policy default)
# from what the SMTP test server (lib/smtp_store.py, which refuses lines
# over 1,000 octets) stored:
#   1. Batch sends: plain ASCII unchanged; a UTF-8 body; a Latin-1 locale;
#      a 2,000-character line; non-ASCII subject and names; a PDF, a PNG
#      and a text file with a non-ASCII name attached with -a.
#   2. Replies with the builtin editor to a quoted-printable, a base64 and a
#      multipart/alternative message: the decoded text quoted, References.
#   3. Forward of a message with an attached PDF: the PDF goes along.
#   4. A message with a 2,000-character line: bounce refuses it before
#      asking anything, forward sends it re-encoded.  A reply to an
#      HTML-only message quotes it rendered by w3m.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
CHECK=$LIB/email_check.py

. "$LIB/servers.sh"
SRV=$WORK/srv
netns_up mime
smtp_store "$SRV"

cat >>"$H/vek.rc" <<EOF
popserver = 127.0.0.1
fullname = Jörg Müller
userlevel = 1
autocopy = ON
askcc = OFF
EOF
stored() { ls "$SRV"/*.env 2>/dev/null | wc -l; }
last() { ls "$SRV"/*.env 2>/dev/null | sort | tail -1 | sed 's/\.env$//'; }
# check NAME EML CHECK...: python's reading of the stored message.
check() {
  local name=$1
  shift
  if out=$(/usr/bin/python3 "$CHECK" "$@" 2>&1); then ok; else bad "$name"; echo "$out" | head -10; fi
}
batch() {
  (cd "$H" && ip netns exec "$NS" env -i PATH=/usr/bin:/bin VEK="$E" HOME="$H" USER=tester \
    LANG=C.UTF-8 ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${LOCALE_ENV:-} "$E/bin/vekprog" -u tester "$@" >"$WORK/out" 2>"$WORK/err")
}
# send NAME BODY-FILE ARGS...: a batch send that must reach the server.
send() {
  local name=$1 body=$2 n
  shift 2
  n=$(stored)
  batch "$@" <"$body"
  expect_eq "$name: status" 0 "$?"
  expect_eq "$name: stored" $((n + 1)) "$(stored)"
}

# 1. Batch sends.
printf 'hello\nworld\n' >"$WORK/ascii"
send ascii "$WORK/ascii" -s Plain ann@x.test
check ascii "$(last).eml" subject=Plain "from-name=Jörg Müller" body="$WORK/ascii" no-mime
expect_eq "ascii: body byte for byte" "$(cat "$WORK/ascii")" \
  "$(tr -d '\r' <"$(last).eml" | sed '1,/^$/d')"

printf 'Grüße aus Köln\n-- \nJörg\n' >"$WORK/utf8"
send utf8 "$WORK/utf8" -s "Grüße aus Köln" "ann@x.test (Ann Bäcker)"
check utf8 "$(last).eml" "subject=Grüße aus Köln" body="$WORK/utf8" \
  "raw-header=To:ann@x.test (Ann Bäcker)" "header=Content-Transfer-Encoding:8bit"

mkdir -p "$WORK/loc"
if localedef -i de_DE -f ISO-8859-1 "$WORK/loc/de_DE.ISO-8859-1" >/dev/null 2>&1; then
  printf 'Gr\374\337e aus K\366ln\n' >"$WORK/latin1"
  printf 'Grüße aus Köln\n' >"$WORK/latin1.want"
  LOCALE_ENV="LOCPATH=$WORK/loc LC_ALL=de_DE.ISO-8859-1" \
    send latin1 "$WORK/latin1" -s "$(printf 'K\366ln')" ann@x.test
  check latin1 "$(last).eml" "subject=Köln" body="$WORK/latin1.want" \
    "header=Content-Type:text/plain; charset=\"ISO-8859-1\""
else
  echo "note: no ISO-8859-1 locale could be made; that case is left out"
fi

/usr/bin/python3 -c 'import sys; sys.stdout.write("é" + "x" * 2000 + "\nshort\n" + "y" * 1500 + "\n")' \
  >"$WORK/long"
send long-lines "$WORK/long" -s Long ann@x.test
check long-lines "$(last).eml" body="$WORK/long" "header=Content-Transfer-Encoding:quoted-printable"

# Attachments: the types come from `file --mime-type`.
/usr/bin/python3 - "$WORK" <<'PY'
import sys, zlib, struct
d = sys.argv[1]
pdf = (b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
       b"2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
       b"trailer << /Root 1 0 R >>\n%%EOF\n" + bytes(range(256)))
open(d + "/report.pdf", "wb").write(pdf)
def chunk(t, data):
    c = struct.pack(">I", len(data)) + t + data
    return c + struct.pack(">I", zlib.crc32(t + data) & 0xffffffff)
raw = b"".join(b"\0" + bytes((x * y) & 255 for x in range(16)) for y in range(16))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
open(d + "/photo.png", "wb").write(png)
open(d + "/Überblick.txt", "w", encoding="utf-8").write("Ein Überblick.\n" * 40)
PY
printf 'See the files.\n' >"$WORK/note"
send attach "$WORK/note" -s Files -a "$WORK/report.pdf" -a "$WORK/photo.png" \
  -a "$WORK/Überblick.txt" ann@x.test
check attach "$(last).eml" body="$WORK/note" attachments=3 \
  "attach=report.pdf:application/pdf:$WORK/report.pdf" \
  "attach=photo.png:image/png:$WORK/photo.png" \
  "attach=Überblick.txt:text/plain:$WORK/Überblick.txt"
n=$(stored)
batch -s Missing -a "$WORK/nothing.pdf" ann@x.test <"$WORK/note"
expect_eq "missing attachment: status" 1 "$?"
expect_eq "missing attachment: nothing sent" "$n" "$(stored)"
grep -q "Cannot attach $WORK/nothing.pdf" "$WORK/out" || bad "missing attachment: $(cat "$WORK/out")"

# A server without 8BITMIME (the submission command refuses 8-bit text the
# way postout does): the message goes again, quoted-printable.
H7=$WORK/home7
mkdir -p "$H7/folders"
cp "$H/vek.rc" "$H7/vek.rc"
cat >"$WORK/seven-bit" <<SEVEN
#!/bin/sh
if grep -q '^Content-Transfer-Encoding: 8bit' "\$1"; then
  echo "554 The server does not take 8-bit mail (no 8BITMIME)" >postout.err
  exit 1
fi
cp "\$1" "$WORK/seven.eml"
SEVEN
chmod +x "$WORK/seven-bit"
printf 'smtpcommand = %s %%F\n' "$WORK/seven-bit" >>"$H7/vek.rc"
(cd "$H7" && env -i PATH=/usr/bin:/bin VEK="$E" HOME="$H7" USER=tester LANG=C.UTF-8 \
  "$E/bin/vekprog" -u tester -s Sieben ann@x.test <"$WORK/utf8" >"$WORK/out" 2>&1)
expect_eq "no 8BITMIME: status" 0 "$?"
check "no 8BITMIME" "$WORK/seven.eml" body="$WORK/utf8" \
  "header=Content-Transfer-Encoding:quoted-printable"
grep -q 8BITMIME "$WORK/out" && bad "no 8BITMIME: the refusal was shown: $(cat "$WORK/out")"

# 2. and 3. In the terminal, with the builtin editor (the default).
/usr/bin/python3 - "$WORK" <<'PY'
import base64, sys
d = sys.argv[1]
pdf = open(d + "/report.pdf", "rb").read()
b64 = base64.encodebytes("Guten Tag, schöne Grüße.\n".encode()).decode()
pdf64 = base64.encodebytes(pdf).decode()
msgs = [
    ("qp@x.test", "QP", 'Content-Type: text/plain; charset=utf-8\n'
     'Content-Transfer-Encoding: quoted-printable\n', "=C3=87a marche tr=C3=A8s bien.\n--=20\nJoe\n"),
    ("b64@x.test", "Base64", 'Content-Type: text/plain; charset=utf-8\n'
     'Content-Transfer-Encoding: base64\n', b64),
    ("alt@x.test", "Alternative", 'Content-Type: multipart/alternative; boundary="AB"\n',
     '--AB\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n'
     'Le caf=E9 est pr=EAt.\n--AB\nContent-Type: text/html\n\n<p>Le caf&eacute; <b>HTML</b></p>\n--AB--\n'),
    ("pdf@x.test", "Report", 'Content-Type: multipart/mixed; boundary="MX"\n',
     '--MX\nContent-Type: text/plain\n\nThe report is attached.\n--MX\n'
     'Content-Type: application/pdf; name="report.pdf"\n'
     'Content-Disposition: attachment; filename="report.pdf"\n'
     'Content-Transfer-Encoding: base64\n\n' + pdf64 + '--MX--\n'),
]
with open(d + "/in.mbox", "w") as f:
    for mid, subject, head, body in msgs:
        f.write("From joe@x.test Mon Nov  1 10:00:00 1993\nFrom: Joe <joe@x.test>\n"
                "To: tester@example.org\nSubject: %s\nMessage-ID: <%s>\n"
                "References: <root@x.test>\nDate: Mon, 1 Nov 1993 10:00:00 +0000\n"
                "MIME-Version: 1.0\n%s\n%s\n" % (subject, mid, head, body))
    f.write("From joe@x.test Mon Nov  1 10:00:00 1993\nFrom: Joe <joe@x.test>\n"
            "Subject: Long\nMessage-ID: <long@x.test>\n\nshort\n" + "z" * 2000 + "\nend\n\n")
    f.write("From joe@x.test Mon Nov  1 10:00:00 1993\nFrom: Joe <joe@x.test>\n"
            "Subject: Html\nMessage-ID: <html@x.test>\nReferences: <root@x.test>\n"
            "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
            "<html><body><p>Hello <b>w\u00f6rld</b></p></body></html>\n\n")
PY
cp "$WORK/in.mbox" "$H/inbox"
chmod 600 "$H/inbox"
(cd "$H" && "$TUI" start "$UI_NAME" -- ip netns exec "$NS" env -i PATH=/usr/bin:/bin \
  TERM=xterm LANG=C.UTF-8 VEK="$E" HOME="$H" MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester)
ui_wait '^Command:'
# reply N ID WANT LACKS: reply to message N, typing one line in the builtin editor.
reply() {
  ui_keys "$1" Enter
  ui_keys r
  ui_wait "^Subject:"
  ui_keys Enter
  ui_wait "normal,send with privacy:"
  ui_keys Enter
  ui_wait "holds [0-9]+ lines? so far"
  if [ -n "${ATTACH:-}" ]; then
    ui_type "~a $ATTACH"
    ui_keys Enter
    ui_wait "\(Attached $(basename "$ATTACH"). Continue.\)"
  fi
  ui_type "My answer."
  ui_keys Enter
  ui_type "."
  ui_keys Enter
  ui_wait "Mailing Action"
  ui_keys s
  ui_wait "Mail sent/queued!"
  check "reply to $2" "$(last).eml" "body-has=$3" "body-has=My answer." "body-lacks=$4" \
    "header=References:<root@x.test> <$2>"
}
ATTACH=$WORK/photo.png reply 1 qp@x.test "> Ça marche très bien." "=C3"
check "~a attaches" "$(last).eml" attachments=1 "attach=photo.png:image/png:$WORK/photo.png"
reply 2 b64@x.test "> Guten Tag, schöne Grüße." "R3V0"
reply 3 alt@x.test "> Le café est prêt." "--AB"
check "quoted signature" "$(last).eml" "body-lacks=Content-Type"

ui_keys 4 Enter
ui_keys f
ui_wait "Edit outgoing message"
ui_keys n
ui_wait "Send the message to:"
ui_type "fwd@w.test"
ui_keys Enter
ui_wait "^Subject:"
ui_keys Enter
ui_wait "normal,send with privacy:"
ui_keys Enter
ui_wait "Attached: 1\) report.pdf"
ui_keys a
ui_wait "^Attach file:"
ui_type "$WORK/photo.png"
ui_keys Enter
ui_wait "Attached: 1\) report.pdf \([0-9]+ bytes\), 2\) photo.png"
ui_keys d
ui_wait "^Remove attachment number:"
ui_type "2"
ui_keys Enter
ui_wait "<d>etach|detach"
expect_eq "detach: one left" 0 "$(ui_screen | grep -c 'photo.png')"
ui_keys s
ui_wait "Mail sent/queued!"
check forward "$(last).eml" "body-has=The report is attached." "body-lacks=JVBER" attachments=1 \
  "attach=report.pdf:application/pdf:$WORK/report.pdf" "subject=Report (fwd)"

n=$(stored)
ui_keys 5 Enter
ui_keys b
ui_wait "Message has lines of 2000 characters \(servers take 998\): it cannot be resent"
expect_eq "bounce of long lines: nothing sent" "$n" "$(stored)"
ui_keys f
ui_wait "Edit outgoing message"
ui_keys n
ui_wait "Send the message to:"
ui_type "fwd@w.test"
ui_keys Enter
ui_answers "^Subject:" Enter "normal,send with privacy:" Enter "Mailing Action" s
ui_wait "Mail sent/queued!"
check "forward of long lines" "$(last).eml" "body-has=$(printf 'z%.0s' $(seq 2000))" \
  "body-has=end" "header=Content-Transfer-Encoding:quoted-printable"
if command -v w3m >/dev/null; then
  reply 6 html@x.test "> Hello wörld" "<b>"
else
  echo "note: w3m is not installed; the HTML reply is left out"
fi
ui_exit
finish
