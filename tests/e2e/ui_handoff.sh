#!/bin/bash
# The multi-media hand-off of the installed vekprog in a UTF-8 terminal: the
# index shows decoded subjects and the kind mark; a UTF-8 quoted-printable
# multipart/alternative message goes through the multi-media question and
# 'e' to partshow, which shows the accented text; an HTML-only message shows
# as text through w3m; plain text sent quoted-printable reads decoded.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || skip "needs tmux"
command -v less >/dev/null || skip "needs less as the pager"
command -v w3m >/dev/null || skip "needs w3m for the HTML message"
. "$(dirname "$0")/lib/ui.sh"

# The pane speaks UTF-8, and partshow renders HTML through w3m.
printf 'text/html; w3m -dump -I %%{charset} -T text/html %%s; copiousoutput\n' >"$WORK/mailcap"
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

ui_start "$mbox"
# --- the index: decoded words, kind marks, columns by characters ----------
expect_row "decoded subject" 4 "  MN  1   Nov 1  Renée Dupré        (18)   Café crème ok"
expect_row "html mark" 5 "  MN  2   Nov 2  Web Shop           (10)   Offer"
expect_row "plain text" 6 "   N  3   Nov 3  Plain Sender       (10)   Süß"

# --- the multi-media question, then 'e' to partshow -----------------------
ui_keys Enter
ui_wait 'Do you want to display it as Multi-Media\? y/n \(n\)'
expect_row "question" 17 "This message contains a Multi-Media Document of type"
expect_row "type text" 18 'multipart/alternative; boundary="a"'
ui_keys y
ui_wait 'd\(e\)nhance, i\)ndex or Command:'
ui_keys e
ui_wait '^Déjà vu, naïve façade\.$'
ui_screen | grep -q 'HTML version' && bad "the HTML alternative was shown" || ok
# While partshow runs, the hand-off file is the message in the private directory.
[ -f "$WORK"/tmp/vek-*/partshow.tmp ] && ok || bad "hand-off file in the private directory"
expect_eq "hand-off file mode" 600 "$(stat -c %a "$WORK"/tmp/vek-*/partshow.tmp 2>/dev/null)"
expect_eq "hand-off file is message 1 without its From_ line" \
  "$(sed -n '2,18p' "$mbox")" "$(cat "$WORK"/tmp/vek-*/partshow.tmp 2>/dev/null)"
ui_keys q
ui_wait 'q leaves:'
ui_type q
ui_keys Enter
ui_wait 'Press a key to return to VEK:'
ui_keys Space
ui_wait 'i\)ndex, q\)uit or Command:'
# The message's text was there for partshow only.
[ -e "$WORK"/tmp/vek-*/partshow.tmp ] && bad "hand-off file left behind" || ok

# --- the HTML-only message through w3m -----------------------------------
ui_keys j
ui_wait 'Multi-Media\? y/n'
expect_row "type text" 18 "text/html; charset=utf-8"
ui_keys y
ui_wait 'd\(e\)nhance, i\)ndex or Command:'
ui_keys e
ui_wait 'Große Auswahl'
ui_screen | grep -q '<h1>' && bad "HTML shown as markup" || ok
ui_screen | grep -q 'Nur heute' && ok || bad "HTML rendered as text"
ui_keys q
ui_wait 'q leaves:'
ui_type q
ui_keys Enter
ui_wait 'Press a key to return to VEK:'
ui_keys Space
ui_wait 'i\)ndex, q\)uit or Command:'

# --- plain text in quoted-printable: no question, shown decoded ------------
ui_keys j
ui_wait 'i\)ndex or Command:'
ui_screen | grep -q 'Multi-Media' && bad "plain text asked about" || ok
ui_screen | grep -q '^Grüße aus Köln$' && ok || bad "decoded plain text"
ui_screen | grep -q '^Subject: Süß$' && ok || bad "decoded subject line"
ui_screen | grep -q ' d(e)nhance' && bad "plain text offers e" || ok
ui_keys i
ui_wait '^Command:'
ui_exit
finish
