#!/bin/bash
# The pager and the multi-media hand-off of the installed vekprog in a UTF-8
# terminal: the index shows decoded subjects and the kind mark; mail whose
# main body is text reads decoded at once (an alternative by its text part,
# HTML through w3m, quoted-printable text, a mixed message with its
# attachments listed below the text, part 2 written byte for byte as
# python's email decodes it); a message whose body is an image goes through
# the multi-media question and 'e' to partshow.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || skip "needs tmux"
command -v less >/dev/null || skip "needs less as the pager"
command -v w3m >/dev/null || skip "needs w3m for the HTML message"
. "$(dirname "$0")/lib/ui.sh"

# The pane speaks UTF-8, and partshow renders HTML through w3m.
printf 'text/html; w3m -dump -I %%{charset} -T text/html %%s; copiousoutput\n' >"$WORK/mailcap"
printf 'image/png; cp %%s %s/viewed.png\n' "$WORK" >>"$WORK/mailcap"
ui_run() {
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  (cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
    MAIL="$H/inbox" USER=tester LANG=C.UTF-8 LC_ALL=C.UTF-8 PAGER=less MAILCAPS="$WORK/mailcap" \
    "$E/bin/vekprog" -u tester "$@")
}

mbox=$WORK/handoff.mbox
cat >"$mbox" <<'MAIL'
From rene@example.org Sun Nov  1 10:01:00 2026
From: =?UTF-8?Q?Ren=C3=A9e_Dupr=C3=A9?= <rene@example.org>
To: Tester <tester@example.org>
Subject: =?UTF-8?Q?Caf=C3=A9_cr=C3=A8me?= ok
MIME-Version: 1.0
Content-Type: multipart/alternative; boundary="a"

--a
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: quoted-printable

D=C3=A9j=C3=A0 vu, na=C3=AFve fa=C3=A7ade.
--a
Content-Type: text/html; charset=UTF-8

<p>HTML version</p>
--a--

From web@example.org Mon Nov  2 10:02:00 2026
From: Web Shop <web@example.org>
To: Tester <tester@example.org>
Subject: Offer
MIME-Version: 1.0
Content-Type: text/html; charset=utf-8
Content-Transfer-Encoding: quoted-printable

<html><body><h1>Gro=C3=9Fe Auswahl</h1><p>Nur <b>heute</b></p></body></html>

From plain@example.org Tue Nov  3 10:03:00 2026
From: Plain Sender <plain@example.org>
To: Tester <tester@example.org>
Subject: =?ISO-8859-1?Q?S=FC=DF?=
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: quoted-printable

Gr=C3=BC=C3=9Fe aus K=C3=B6ln

MAIL
# 4: text, then a PNG and a PDF; 5: an image first, the text after it.
python3 - "$WORK" >>"$mbox" <<'PY'
import base64, os, sys
from email.message import EmailMessage
from email import policy
png = b"\x89PNG\r\n\x1a\n" + os.urandom(3000)
pdf = b"%PDF-1.4\n" + os.urandom(2000) + b"\n%%EOF\n"
open(sys.argv[1] + "/want.png", "wb").write(png)
m = EmailMessage()
m["From"], m["To"], m["Subject"] = "Ann <ann@example.org>", "tester@example.org", "Photos"
m.set_content("Zwei Anh\u00e4nge anbei.\n")
m.add_attachment(png, maintype="image", subtype="png", filename="photo.png")
m.add_attachment(pdf, maintype="application", subtype="pdf", filename="Rechnung 2025-07.pdf")
i = EmailMessage()
i["From"], i["To"], i["Subject"] = "Cam <cam@example.org>", "tester@example.org", "Picture"
i.make_mixed()
p1 = EmailMessage(); p1.set_content(png, maintype="image", subtype="png", disposition="inline")
p2 = EmailMessage(); p2.set_content("D\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade.\n")
i.attach(p1); i.attach(p2)
for sender, day, msg in (("ann", "Wed Nov  4", m), ("cam", "Thu Nov  5", i)):
    text = msg.as_bytes(policy=policy.SMTP).replace(b"\r\n", b"\n")
    open(sys.argv[1] + "/msg-" + sender, "wb").write(text)
    sys.stdout.buffer.write(b"From %s@example.org %s 10:04:00 2026\n" % (sender.encode(), day.encode()) + text + b"\n")
PY

ui_start "$mbox"
# --- the index: decoded words, kind marks, columns by characters ----------
expect_row "decoded subject" 4 "  MN  1   Nov 1  Renée Dupré        (18)   Café crème ok"
expect_row "html mark" 5 "  MN  2   Nov 2  Web Shop           (10)   Offer"
expect_row "plain text" 6 "   N  3   Nov 3  Plain Sender       (10)   Süß"

# --- an alternative: its text part at once, the HTML listed ----------------
ui_keys Enter
ui_wait 'i\)ndex or Command:'
ui_screen | grep -q 'Multi-Media' && bad "alternative asked about" || ok
ui_screen | grep -q '^Déjà vu, naïve façade\.$' && ok || bad "alternative: the decoded text part"
ui_screen | grep -q 'HTML version' && bad "the HTML alternative was shown" || ok
ui_screen | grep -Eq '^\[2\] text/html [0-9]+ bytes$' && ok || bad "alternative: the HTML part listed"
ui_screen | grep -q ' d(e)nhance' && bad "text offers e" || ok

# --- the HTML-only message through w3m, without a question -----------------
ui_keys j
ui_wait 'Große Auswahl'
ui_screen | grep -q 'Multi-Media' && bad "HTML asked about" || ok
ui_screen | grep -q '<h1>' && bad "HTML shown as markup" || ok
ui_screen | grep -q 'Nur heute' && ok || bad "HTML rendered as text"
ui_wait 'i\)ndex or Command:'

# --- plain text in quoted-printable: no question, shown decoded ------------
ui_keys j
ui_wait 'i\)ndex or Command:'
ui_screen | grep -q 'Multi-Media' && bad "plain text asked about" || ok
ui_screen | grep -q '^Grüße aus Köln$' && ok || bad "decoded plain text"
ui_screen | grep -q '^Subject: Süß$' && ok || bad "decoded subject line"
ui_screen | grep -q ' d(e)nhance' && bad "plain text offers e" || ok

# --- text and two attachments: the text, the parts listed, part 2 written ---
ui_keys j
ui_wait 'i\)ndex or Command:'
ui_screen | grep -q 'Multi-Media' && bad "mixed text asked about" || ok
ui_screen | grep -q '^Zwei Anhänge anbei\.$' && ok || bad "mixed: the text"
ui_screen | grep -Eq '^\[2\] image/png photo\.png 3 KB$' && ok || bad "mixed: part 2 listed"
ui_screen | grep -Eq '^\[3\] application/pdf Rechnung 2025-07\.pdf 2 KB$' && ok ||
  bad "mixed: part 3 listed"
ui_keys w
ui_wait 'Write part:'
ui_type 2
ui_keys Enter
ui_wait 'Write part 2 to: photo\.png'
ui_type "$WORK/got.png"
ui_keys Enter
ui_wait 'Part 2 written to'
cmp -s "$WORK/want.png" "$WORK/got.png" && ok || bad "part 2 is not python's decoding"
python3 - "$WORK" <<'PY' && ok || bad "python's email decodes part 2 otherwise"
import email, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1] + "/msg-ann", "rb"), policy=policy.default)
leaves = [p for p in m.walk() if not p.is_multipart()]
sys.exit(leaves[1].get_content() != open(sys.argv[1] + "/got.png", "rb").read())
PY
# The same name again: asked, and n keeps the file.
echo kept >"$WORK/kept"
ui_keys w
ui_wait 'Write part:'
ui_type 3
ui_keys Enter
ui_wait 'Write part 3 to:'
ui_type "$WORK/kept"
ui_keys Enter
ui_wait 'exists\. Replace it\? \(y/n\)'
ui_keys n
expect_eq "n keeps the file" kept "$(cat "$WORK/kept")"
ui_keys w
ui_wait 'Write part:'
ui_type 9
ui_keys Enter
ui_wait 'There is no part 9 \(1 to 3\)\.'
# v: the part through the mailcap entry, then the message again.
ui_keys v
ui_wait 'View part:'
ui_type 2
ui_keys Enter
ui_wait 'Press a key to return to VEK:'
ui_keys Space
ui_wait '^Zwei Anhänge anbei\.$'
cmp -s "$WORK/want.png" "$WORK/viewed.png" && ok || bad "the viewer got part 2 decoded"
ui_wait 'i\)ndex or Command:'

# --- an image first: the multi-media question, then 'e' to partshow ---------
ui_keys j
ui_wait 'Do you want to display it as Multi-Media\? y/n \(n\)'
expect_row "question" 17 "This message contains a Multi-Media Document of type"
ui_row 18 | grep -q '^multipart/mixed; boundary=' && ok || bad "type text: $(ui_row 18)"
ui_keys y
ui_wait 'd\(e\)nhance, i\)ndex or Command:'
ui_screen | grep -q 'iVBOR' && bad "base64 on the screen" || ok
ui_screen | grep -Eq '^\[1\] image/png 3 KB$' && ok || bad "the image listed"
ui_keys e
ui_wait '^Déjà vu, naïve façade\.$'
# While partshow runs, the hand-off file is the message in the private directory.
[ -f "$WORK"/tmp/vek-*/partshow.tmp ] && ok || bad "hand-off file in the private directory"
expect_eq "hand-off file mode" 600 "$(stat -c %a "$WORK"/tmp/vek-*/partshow.tmp 2>/dev/null)"
{ cat "$WORK/msg-cam" && echo; } | cmp -s - "$WORK"/tmp/vek-*/partshow.tmp && ok ||
  bad "hand-off file is message 5 without its From_ line"
ui_keys q
ui_wait 'q leaves:'
ui_type q
ui_keys Enter
ui_wait 'Press a key to return to VEK:'
ui_keys Space
ui_wait 'i\)ndex, q\)uit or Command:'
# The message's text was there for partshow only.
[ -e "$WORK"/tmp/vek-*/partshow.tmp ] && bad "hand-off file left behind" || ok
# "n" to the question: still no base64, the text decoded.
ui_keys Enter
ui_wait 'Multi-Media\? y/n'
ui_keys n
ui_wait 'i\)ndex or Command:'
ui_screen | grep -q 'iVBOR' && bad "n: base64 on the screen" || ok
ui_screen | grep -q '^Déjà vu, naïve façade\.$' && ok || bad "n: the text decoded"
ui_keys i
ui_wait '^Command:'
ui_exit
finish
