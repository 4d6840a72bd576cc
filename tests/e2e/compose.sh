#!/bin/bash
# Composing and sending with the installed vekprog against the SMTP test
# server (lib/smtp_store.py) in a private network namespace: the stored
# message (.eml) and its envelope (.env) are checked byte for byte.
#   1. `m` with the builtin editor, To mixing a name and a group alias; the
#      sent folder as mutt reads it.
#   2. A scripted outside editor and vim.tiny in the terminal.
#   3. A refused recipient: the framed error, nothing stored, the text kept
#      and offered for recall; the same in a batch run ends in "dead.mai".
#   4. Batch runs: "." and "From " body lines; a subject with a line end.
#   5. The header edit screen (Bcc, a user header) and the user header file.
#   6. Two runs composing at once.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
command -v vim.tiny >/dev/null || skip "vim.tiny is not installed (scripts/install-deps)"
command -v mutt >/dev/null || skip "mutt is not installed (scripts/install-deps)"

. "$LIB/servers.sh"
SRV=$WORK/srv
at_exit '"$TUI" stop "$UI_NAME-b" >/dev/null 2>&1; "$TUI" stop "$UI_NAME-mutt" >/dev/null 2>&1'
netns_up compose
smtp_store "$SRV"

cat >>"$H/vek.rc" <<EOF
popserver = 127.0.0.1
fullname = Tess Tester
userlevel = 1
copy = ON
savename = OFF
EOF
cat >"$H/aliastxt" <<'EOF'
team = The Team = ann@x.test, bob@y.test
loopy = Loop = looped, ann@x.test
looped = Loop back = loopy, bob@y.test
EOF
"$E/bin/mkaddrdb" -h "$H" || bad "mkaddrdb"
cp "$FIX/one.mbox" "$H/inbox"
chmod 600 "$H/inbox"

# start NAME [ARGS...]: vekprog in the namespace, once it asks for a command.
start() {
  local name=$1
  shift
  "$TUI" stop "$name" >/dev/null 2>&1
  (cd "$H" && "$TUI" start "$name" -- ip netns exec "$NS" env -i PATH=/usr/bin:/bin TERM=xterm \
    VEK="$E" HOME="$H" MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester "$@")
  "$TUI" wait "$name" '^Command:' >/dev/null || bad "vekprog did not start"
}
stored() { ls "$SRV"/*.env 2>/dev/null | wc -l; }
last() { ls "$SRV"/*.env 2>/dev/null | sort | tail -1 | sed 's/\.env$//'; }
# The stored message with its Date and Message-ID lines checked and put aside.
DATE_RE='^Date: [A-Z][a-z]{2}, [0-9]{1,2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}( \([A-Za-z]+\))?$'
ID_RE='^Message-ID: <[0-9]{14}\.[0-9a-f]{16}@example\.org>$'
message_of() {
  head -1 "$1" | tr -d '\r' | grep -Eq "$DATE_RE" || bad "Date line of $1: $(head -1 "$1")"
  [ "$(tr -d '\r' <"$1" | sed '/^$/q' | grep -Ec "$ID_RE")" = 1 ] || bad "Message-ID of $1"
  tail -n +2 "$1" | tr -d '\r' | sed '1,/^$/{/^Message-ID: /d}'
}
# The body of a stored message.
body_of() { tr -d '\r' <"$1" | sed '1,/^$/d'; }
HEAD='From: Tess Tester <tester@example.org>'
MAILER='X-Mailer: VEK [version IBM-PC v2.1 PL63]'

# 1. The builtin editor; To mixes a plain address and a group alias.
start "$UI_NAME"
ui_compose "cat@z.test team" "Builtin test"
ui_wait "Enter message."
ui_type "First line"
ui_keys Enter
ui_type ". not the end"
ui_keys Enter
ui_type "."
ui_keys Enter
ui_wait "Mailing Action"
expect_row "menu title" 1 "$(centred "Mailing Action")"
expect_row "menu choice" 22 "And now: s"
ui_keys s
ui_wait "Mail sent/queued!"
expect_eq "builtin: stored" 1 "$(stored)"
expect_eq "builtin: message" "$HEAD
To: cat@z.test,
	ann@x.test,
	bob@y.test
Subject: Builtin test
$MAILER

First line
. not the end" "$(message_of "$(last).eml")"
expect_eq "builtin: envelope" "HELO example.org
FROM tester@example.org
TO cat@z.test
TO ann@x.test
TO bob@y.test" "$(cat "$(last).env")"
grep -q '^From mailer-daemon ' "$H/folders/sent" || bad "sent copy has no From_ line"
expect_eq "no working files left" "" "$(find "$WORK/tmp" -name tmpmail -o -name deadmail)"
"$TUI" start "$UI_NAME-mutt" -- env -i PATH=/usr/bin:/bin TERM=xterm HOME="$H" \
  mutt -n -F /dev/null -e "set folder=$H/folders" -R -f "$H/folders/sent" >/dev/null
"$TUI" wait "$UI_NAME-mutt" "Tess Tester.*Builtin test" >/dev/null ||
  bad "mutt does not list the sent copy"
"$TUI" stop "$UI_NAME-mutt" >/dev/null

# The builtin editor's ~m and ~f take a message of the open folder through
# pickout: quoted with the prefix, and as it is.
ui_compose "ann@x.test" "Picked"
ui_wait "Enter message."
ui_type "~m 1"
ui_keys Enter
ui_wait "Added 7 lines"
ui_type "~f"
ui_keys Enter
# The screen is cleared for each run of pickout: the typed "." waits in
# the terminal until the editor reads again.
ui_type "."
ui_keys Enter
ui_wait "Mailing Action"
ui_keys s
ui_wait "Mail sent/queued!"
picked=$(message_of "$(last).eml" | sed -n '/^$/,$p')
expect_eq "~m quotes the message" "> Subject: Message number 1" \
  "$(printf '%s\n' "$picked" | grep '^> Subject')"
expect_eq "~f includes it as it is" "Subject: Message number 1" \
  "$(printf '%s\n' "$picked" | grep '^Subject')"

# 2. A scripted outside editor writes bytes the message must keep; vim.tiny
# in the terminal.
printf 'tab\there\n  two blanks\nFrom the start\n\xe9t\xe9\n' >"$WORK/body"
printf '#!/bin/sh\ncat "%s" >>"$1"\n' "$WORK/body" >"$WORK/editor"
chmod +x "$WORK/editor"
ui_keys X
printf 'editor = %s\n' "$WORK/editor" >>"$H/vek.rc"
start "$UI_NAME"
ui_compose "ann@x.test" "Scripted"
ui_wait "Mailing Action"
ui_keys s
ui_wait "Mail sent/queued!"
expect_eq "scripted: body kept" "$HEAD
To: ann@x.test
Subject: Scripted
MIME-Version: 1.0
Content-Type: text/plain; charset=windows-1252
Content-Transfer-Encoding: 8bit
$MAILER" "$(message_of "$(last).eml" | sed '/^$/q')"
body_of "$(last).eml" >"$WORK/got"
expect_file "scripted: body byte for byte" "$WORK/body" "$WORK/got"

ui_keys X
printf 'editor = vim.tiny -u NONE -N %%s\n' >>"$H/vek.rc"
start "$UI_NAME"
ui_compose "ann@x.test" "Vim"
ui_wait "^~"
ui_keys i
ui_type "typed in vim"
ui_keys Escape
ui_type ":wq"
ui_keys Enter
ui_wait "Mailing Action"
expect_row "screen redrawn after the editor" 1 "$(centred "Mailing Action")"
ui_keys s
ui_wait "Mail sent/queued!"
expect_eq "vim: body" "typed in vim" "$(body_of "$(last).eml")"

# 3. A refused recipient: the framed error, nothing stored, the text kept.
ui_keys X
printf '#!/bin/sh\necho "keep me" >>"$1"\n' >"$WORK/keep-editor"
chmod +x "$WORK/keep-editor"
printf 'editor = %s\n' "$WORK/keep-editor" >>"$H/vek.rc"
start "$UI_NAME"
n=$(stored)
ui_compose "reject@x.test" "Refused"
ui_wait "Mailing Action"
ui_keys s
ui_wait "Press any key to return to VEK from postout:"
ui_wait "^Postout returned the following error message:"
ui_wait "^550 5.1.1 <reject@x.test>: no such user"
expect_eq "refused: nothing stored" "$n" "$(stored)"
ui_keys Space
ui_wait "^Mailer error, message still in file "
kept=$(find "$WORK/tmp" -name tmpmail)
expect_eq "refused: text kept" "keep me" "$(cat "$kept" 2>/dev/null)"
ui_keys m
ui_wait "Send the message to:"
ui_type "ann@x.test"
ui_keys Enter
ui_type "Recalled"
ui_keys Enter Enter Enter
ui_wait "Recall last kept message\? \(y/n\) y"
ui_keys y
ui_wait "Mailing Action"
ui_keys s
ui_wait "Mail sent/queued!"
expect_eq "recalled text sent" "keep me
keep me" "$(body_of "$(last).eml")"
ui_exit

# Batch: a refused recipient ends non-zero with the message in dead.mai.
batch() {
  (cd "$H" && ip netns exec "$NS" env -i PATH=/usr/bin:/bin VEK="$E" HOME="$H" USER=tester \
    "$E/bin/vekprog" -u tester "$@" >"$WORK/out" 2>"$WORK/err")
}
n=$(stored)
echo "batch body" | batch -s t reject@x.test
expect_eq "batch refused: status" 1 "$?"
expect_eq "batch refused: nothing stored" "$n" "$(stored)"
expect_eq "batch refused: in dead.mai once" 1 "$(grep -c '^batch body$' "$H/dead.mai")"

# A recipient whose alias loops stops the run before the text is read; the
# text still ends in dead.mai.
rm -f "$H/dead.mai"
n=$(stored)
echo "looped body" | batch -s t loopy
expect_eq "batch alias loop: status" 1 "$?"
expect_eq "batch alias loop: nothing stored" "$n" "$(stored)"
grep -q '^looped body$' "$H/dead.mai" || bad "batch alias loop: not in dead.mai"

# 4. Batch with "." and "From " lines; a subject with a line end.
printf 'one\n.\nFrom me\n..\nlast\n' | batch -s "Batch" ann@x.test
expect_eq "batch: status" 0 "$?"
expect_eq "batch: messages" "Sending mail...
Mail sent/queued!" "$(cat "$WORK/out")"
expect_eq "batch: message" "$HEAD
To: ann@x.test
Subject: Batch
$MAILER

one
. 
From me
..
last" "$(message_of "$(last).eml")"
n=$(stored)
rm -f "$H/dead.mai"
echo "injected" | batch -s "$(printf 'hi\nBcc: evil@x.test')" ann@x.test
expect_eq "line end in subject: status" 1 "$?"
expect_eq "line end in subject: nothing stored" "$n" "$(stored)"
grep -q "The Subject header holds a line end" "$WORK/out" || bad "line end in subject: no message"
grep -q '^injected$' "$H/dead.mai" || bad "line end in subject: not in dead.mai"

# 5. The header edit screen and the user header file.
ui_keys X
printf 'editor = builtin\n' >>"$H/vek.rc"
printf 'X-Plain: plain line\nX-Fortune: `echo said hello`\n\nX-Host: `printf "a\\nb\\n"`\n' \
  >"$H/vekheade"
start "$UI_NAME"
ui_compose "ann@x.test" "Headers"
ui_wait "Enter message."
ui_type "body"
ui_keys Enter C-d
ui_wait "Mailing Action"
ui_keys h
ui_wait "Message Header Edit Screen"
ui_keys b
ui_type "carol@z.test"
ui_keys Enter
expect_row "Bcc shown" 8 "Bcc: carol@z.test"
# A Cc that no longer expands never leaves the old list in force.
ui_keys c
ui_type "bob@y.test"
ui_keys Enter
expect_row "Cc shown" 5 "Cc: bob@y.test"
ui_keys c
ui_type " loopy"
ui_keys Enter
ui_wait "probable alias definition loop"
expect_row "Cc after a failed expansion" 5 "Cc:"
ui_keys c
for _ in $(seq 16); do ui_keys BSpace; done
ui_keys Enter
expect_row "Cc emptied" 5 "Cc:"
ui_keys u
ui_wait "User defined header:"
ui_type "X Note: bad"
ui_keys Enter
ui_wait "You can't have white space imbedded in the header name!"
ui_keys u
ui_type "X-Note: hi"
ui_keys Enter
expect_row "user header shown" 18 "X-Note: hi"
ui_keys Enter
ui_wait "Mailing Action"
ui_keys s
ui_wait "Mail sent/queued!"
expect_eq "headers: message" "$HEAD
To: ann@x.test
Subject: Headers
X-Note: hi
X-Plain: plain line
X-Fortune: said hello
X-Host: a
	b
$MAILER

body" "$(message_of "$(last).eml")"
expect_eq "headers: Bcc in the envelope" "HELO example.org
FROM tester@example.org
TO ann@x.test
TO carol@z.test" "$(cat "$(last).env")"
grep -q '^Bcc: carol@z.test$' "$H/folders/sent" || bad "sent copy lacks the Bcc line"
rm -f "$H/vekheade"
ui_exit

# 6. Two runs composing at once keep their own texts.
# The second run reads another folder: one incoming mailbox has one reader.
cp "$FIX/one.mbox" "$H/folders/other"
start "$UI_NAME"
start "$UI_NAME-b" -f "$H/folders/other"
ui_compose "ann@x.test" "From A"
ui_wait "Enter message."
"$TUI" keys "$UI_NAME-b" m
"$TUI" wait "$UI_NAME-b" "Send the message to:" >/dev/null
"$TUI" type "$UI_NAME-b" "bob@y.test"
"$TUI" keys "$UI_NAME-b" Enter
"$TUI" type "$UI_NAME-b" "From B"
"$TUI" keys "$UI_NAME-b" Enter Enter Enter
"$TUI" wait "$UI_NAME-b" "Enter message." >/dev/null
ui_type "text of A"
ui_keys Enter
"$TUI" type "$UI_NAME-b" "text of B"
"$TUI" keys "$UI_NAME-b" Enter C-d
"$TUI" wait "$UI_NAME-b" "Mailing Action" >/dev/null
ui_keys C-d
ui_wait "Mailing Action"
"$TUI" keys "$UI_NAME-b" s
"$TUI" wait "$UI_NAME-b" "Mail sent/queued!" >/dev/null || bad "B not sent"
ui_keys s
ui_wait "Mail sent/queued!"
for f in "$SRV"/*.eml; do
  case $(grep '^Subject:' "$f" | tr -d '\r') in
    "Subject: From A") expect_eq "A's text" "text of A" "$(body_of "$f")" ;;
    "Subject: From B") expect_eq "B's text" "text of B" "$(body_of "$f")" ;;
  esac
done
expect_eq "both stored" 2 "$(grep -l '^Subject: From [AB]' "$SRV"/*.eml | wc -l)"
"$TUI" keys "$UI_NAME-b" X
ui_exit
finish
