#!/bin/bash
# partshow in a terminal (tmux): a UTF-8 quoted-printable
# multipart/alternative message shows its accented plain text through the
# pager, and "s 3" saves the attachment with the bytes python decodes.
. "$(dirname "$0")/lib/common.sh"
command -v less >/dev/null || skip "needs less as the pager"
command -v python3 >/dev/null || skip "needs python3 to check the saved bytes"
TUI=$SRC/tests/e2e/lib/tui
export TUI_DIR=$WORK
NAME=partshow-$$
trap '"$TUI" stop "$NAME" >/dev/null 2>&1; rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir out
cat >msg.eml <<'MAIL'
From: =?UTF-8?Q?Ren=C3=A9e?= <r@example.org>
Subject: =?UTF-8?Q?Caf=C3=A9_cr=C3=A8me?=
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="m"

--m
Content-Type: multipart/alternative; boundary="a"

--a
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: quoted-printable

D=C3=A9j=C3=A0 vu, na=C3=AFve fa=C3=A7ade.
--a
Content-Type: text/html; charset=UTF-8

<p>HTML version</p>
--a--
--m
Content-Type: application/octet-stream; name="data.bin"
Content-Disposition: attachment; filename="data.bin"
Content-Transfer-Encoding: base64

AAECA/7/gIFoZWxsbw0KDQo=
--m--
MAIL
"$TUI" start "$NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  PAGER=less HOME="$WORK" MAILCAPS=/nonexistent "$E/bin/partshow" -d "$WORK/msg.eml"
"$TUI" wait "$NAME" '^Déjà vu, naïve façade\.$' >/dev/null && ok || bad "accented text in the pager"
"$TUI" wait "$NAME" '^Subject: Café crème$' >/dev/null && ok || bad "decoded subject"
"$TUI" screen "$NAME" | grep -q 'HTML version' && bad "the HTML alternative was shown" || ok
"$TUI" keys "$NAME" q
"$TUI" wait "$NAME" 'q leaves:' >/dev/null || bad "command prompt"
"$TUI" type "$NAME" "s 3"
"$TUI" keys "$NAME" Enter
"$TUI" wait "$NAME" 'into directory' >/dev/null || bad "directory prompt"
"$TUI" type "$NAME" "$WORK/out"
"$TUI" keys "$NAME" Enter
"$TUI" wait "$NAME" '^Saved part 3' >/dev/null && ok || bad "saved message"
"$TUI" type "$NAME" q
"$TUI" keys "$NAME" Enter
expect_eq "exit status" 0 "$("$TUI" wait-exit "$NAME")"
python3 -c '
import email, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"))
sys.stdout.buffer.write([p for p in m.walk() if p.get_filename() == "data.bin"][0].get_payload(decode=True))
' msg.eml >want.bin
expect_file "saved attachment equals python's bytes" want.bin out/data.bin
finish
