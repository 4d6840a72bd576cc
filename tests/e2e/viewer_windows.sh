#!/bin/bash
# PartShowPlayer's real windows under a private Xvfb: the display dialog
# (a screenshot), "Do One" through clicks at the template's positions
# running a stub viewer that copies its file (the copy is the decoded
# part), the dialog refusing clicks while the viewer runs, the mailcap
# editor saving a new entry through its file dialog, and a second run that
# uses it.  A corpus message is shown too when ../shared is there.
. "$(dirname "$0")/lib/common.sh"
. "$LIB/xvfb.sh"
P=$E/bin/PartShowPlayer
[ -x "$P" ] || skip "PartShowPlayer was not built (needs libfltk1.3-dev)"
x_start
export VEK_DIALOG_UNITS=7,15 DU_W=7 DU_H=15
cd "$WORK"
# In a sanitizer build: fontconfig keeps its caches to the end, by design.
printf 'leak:libfontconfig\nleak:libX11\n' >lsan.supp
export LSAN_OPTIONS="suppressions=$WORK/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The stub viewer: copies its file, says it started, waits for "release".
cat >stub <<EOS
#!/bin/sh
n=\$(ls $WORK/started.* 2>/dev/null | wc -l); n=\$((n + 1))
cp "\$1" $WORK/copy.\$n
touch $WORK/started.\$n
i=0; while [ ! -e $WORK/release ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i + 1)); done
EOS
chmod +x stub
printf 'text/plain; %s/stub %%s; file-extension=txt\nimage/*; %s/stub %%s\n' "$WORK" "$WORK" >mc

cat >m.eml <<'MAIL'
From: a@example.org
Subject: windows
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain; charset=us-ascii
Content-Transfer-Encoding: quoted-printable

caf=C3=A9 =
au lait
--b
Content-Type: image/gif
Content-Transfer-Encoding: base64

R0lGODlhAQABAAAAACw=
--b--
MAIL

wait_file() { wait_for 30 test -e "$1"; }
# viewers_done: every viewer ended, and the program has seen it end.
viewers_done() { wait_for 30 eval '[ -z "$(pgrep -P "$app")" ]'; }
click_du() {  # WID X Y W H: the centre of a control of the template
  x_click "$1" $(du_centre "$2" "$3" "$4" "$5")
}

MAILCAPS=$WORK/mc "$P" m.eml >app.log 2>&1 &
app=$!
if ! w=$(x_window "Multi-Media Mail Display"); then
  bad "no display dialog"; cat app.log; x_why; finish; exit
fi
ok
x_shot display.png
[ -s display.png ] && ok || bad "no screenshot"

# "Do One" on the first part (selected at start).
click_du "$w" 52 136 40 14
wait_file started.1 && ok || bad "the viewer did not start"
expect_eq "the part file is the decoded part" "$(printf 'caf\303\251 au lait')" "$(cat copy.1)"
# While it runs the dialog takes no clicks.
click_du "$w" 52 136 40 14
x_idle "$app" || bad "the program never went idle"
[ ! -e started.2 ] && ok || bad "a second viewer started while the dialog was disabled"
x_shot waiting.png
touch release
viewers_done || bad "the first viewer did not end"
rm -f release
[ -z "$(ls /tmp/vek-parts-* 2>/dev/null | grep pshwt)" ] || true
# Enabled again: the second part plays.
x_click "$w" $(du_x 20) $(( $(du_y 72) + 22 ))  # the second line of the parts list
click_du "$w" 52 136 40 14
wait_file started.2 && ok || bad "no viewer after the first ended"
cmp -s copy.2 <(printf 'GIF89a\001\000\001\000\000\000\000,') && ok || bad "the GIF part: $(od -c copy.2 | head -3)"
touch release
viewers_done || bad "the second viewer did not end"
rm -f release

# The mailcap editor from the system menu (right button): a new entry saved
# as "mailcap" in the current directory.
x_click "$w" $(du_x 200) $(du_y 130) 3
x_key e
if ed=$(x_window "Mailcap Config"); then
  ok
  x_click "$ed" $(du_x 20) $(( $(du_y 59) + 8 ))  # "New Entry": the type view
  click_du "$ed" 24 26 162 12
  x_type "application/x-new"
  click_du "$ed" 193 110 40 14
  click_du "$ed" 24 26 162 12
  x_type "$WORK/stub %s"
  click_du "$ed" 193 110 40 14
  x_shot editor.png
  click_du "$ed" 99 142 29 14
  if fc=$(x_window "^Save$"); then
    xdotool mousemove --window "$fc" 20 20
    x_key Return
    x_gone "^Save$" || bad "the file dialog stayed"
  else
    bad "no file dialog"
  fi
  click_du "$ed" 204 142 30 14
  x_gone "Mailcap Config" && ok || bad "the editor did not close"
else
  bad "no mailcap editor"
fi
grep -q "^application/x-new; $WORK/stub %s" mailcap && ok || bad "the saved mailcap: $(cat mailcap 2>&1)"
click_du "$w" 215 137 40 14
wait_for 30 eval '! kill -0 "$app" 2>/dev/null'
if kill -0 "$app" 2>/dev/null; then bad "Done did not end the program"; kill "$app"; else ok; fi
wait "$app"
status=$?
expect_eq "exit status" 0 "$status"
[ "$status" = 0 ] || cat app.log

# A second run without MAILCAPS reads ./mailcap, with the new entry.
cat >n.eml <<'MAIL'
Content-Type: application/x-new
Content-Transfer-Encoding: base64

bmV3IGRhdGEK
MAIL
rm -f started.* copy.*
"$P" n.eml >app2.log 2>&1 &
app=$!
if w=$(x_window "Multi-Media Mail Display"); then
  click_du "$w" 52 136 40 14
  wait_file started.1 && ok || bad "the saved entry was not used"
  expect_eq "the new entry's part" "new data" "$(cat copy.1)"
  touch release
  viewers_done || bad "the viewer of the second run did not end"
  click_du "$w" 215 137 40 14
else
  bad "no window in the second run"; cat app2.log
fi
wait "$app"

# File As of a PDF part (no entry for its type: offered as text) writes the
# PDF's bytes, under the part's own name offered in the file dialog.
python3 - "$WORK" <<'PY'
import os, sys
from email.message import EmailMessage
pdf = b"%PDF-1.4\n" + os.urandom(1500) + b"\n%%EOF\n"
open(sys.argv[1] + "/want.pdf", "wb").write(pdf)
m = EmailMessage()
m["From"], m["Subject"] = "Ann <ann@example.org>", "Rechnung"
m.set_content("anbei\n")
m.add_attachment(pdf, maintype="application", subtype="pdf", filename="Rechnung 2025-07.pdf")
open(sys.argv[1] + "/pdf.eml", "wb").write(bytes(m))
PY
MAILCAPS=$WORK/mc "$P" pdf.eml >app4.log 2>&1 &
app=$!
if w=$(x_window "Multi-Media Mail Display"); then
  x_click "$w" $(du_x 20) $(( $(du_y 72) + 22 ))  # the second line: the PDF
  click_du "$w" 6 136 40 14
  if fc=$(x_window "^File As$"); then
    xdotool mousemove --window "$fc" 20 20
    x_key Return
    x_gone "^File As$" || bad "the file dialog stayed"
  else
    bad "no File As dialog"
  fi
  wait_file "$WORK/Rechnung_2025-07.pdf" && ok || bad "nothing saved: $(ls "$WORK")"
  cmp -s "$WORK/want.pdf" "$WORK/Rechnung_2025-07.pdf" && ok || bad "File As did not give the PDF's bytes"
  click_du "$w" 215 137 40 14
else
  bad "no window for the PDF message"; cat app4.log
fi
wait "$app"

# A corpus message: shown and closed cleanly.
if [ -d "$SHARED/corpora/mime" ]; then
  MAILCAPS=$WORK/mc "$P" "$SHARED/corpora/mime/mimetools_multi-nested.msg" >app3.log 2>&1 &
  app=$!
  if w=$(x_window "Multi-Media Mail Display"); then
    ok
    x_shot corpus.png
    click_du "$w" 215 137 40 14
  else
    bad "no window for the corpus message"
  fi
  wait "$app"
fi
[ -n "${VEK_KEEP_SHOTS:-}" ] && cp ./*.png "$VEK_KEEP_SHOTS"/
finish
