#!/bin/bash
# The installed vekprog in a real terminal: new mail arriving while it runs,
# the shell escape, monochrome mode, and the corpus folders' titles.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
V="[VEK IBM-PC v2.1 PL63]"

# --- mail appended by another program during the run ----------------------
ui_start "$FIX/three.mbox" -a
"$SHARED/testkit/deliver" "$H/inbox" -n 1 --tag ui >/dev/null
ui_keys =   # the next pass of the loop notices the mailbox grew
ui_wait "new message received"
expect_row "new mail announced" 24 "$(centred "1 new message received.")"
expect_row "title counts it" 1 "$(centred "Mailbox is '~/inbox' with 4 messages $V")"
expect_eq "new message listed" 1 "$(ui_screen | grep -c '^   N  4 ')"
"$SHARED/testkit/deliver" "$H/inbox" -n 2 --tag ui2 >/dev/null
ui_keys =
ui_wait "new messages received"
expect_row "plural" 24 "$(centred "2 new messages received.")"
expect_row "title counts them" 1 "$(centred "Mailbox is '~/inbox' with 6 messages $V")"

# --- the shell escape ------------------------------------------------------
ui_keys '!'
expect_row "shell hint" 21 "Command: !                              (Use the shell name for a shell.)"
expect_row "shell prompt" 22 "Shell command:"
ui_keys Enter
ui_wait '^Command:'
expect_row "empty command: prompt gone" 22 ""
expect_row "empty command: not redrawn" 1 "$(centred "Mailbox is '~/inbox' with 6 messages $V")"
ui_keys '!'
ui_type "echo ran > $WORK/shell-out; exit 3"
ui_keys Enter
ui_wait "Press any key to return to VEK:"
ui_keys Space
ui_wait '^Command:'
expect_eq "command ran" "ran" "$(cat "$WORK/shell-out" 2>/dev/null)"
expect_row "status shown" 24 "$(centred "Return code was 3.")"
expect_row "screen redrawn" 1 "$(centred "Mailbox is '~/inbox' with 6 messages $V")"
ui_exit

# --- monochrome: no colour sequence on the whole screen ---------------------
printf 'monochrome = ON\n' >>"$H/vek.rc"
ui_start "$FIX/many.mbox" -a
ui_keys j NPage '?' d .
if "$TUI" screen "$UI_NAME" -e | grep -q $'\033\\[[0-9;]*[34][0-9]m'; then
  bad "monochrome screen has colour: $("$TUI" screen "$UI_NAME" -e | grep -m1 $'\033' | cat -v)"
else
  ok
fi
expect_row "monochrome menu marks" 18 \
  "d)elete or u)ndelete mail, m)ail a message, r)eply or f)orward mail, q)uit"
ui_exit
sed -i '/^monochrome = ON$/d' "$H/vek.rc"

# --- the corpus folders: the count of separator lines in the title -------------
# (README: "From lines of 7 or 8 words with a time"; folders whose first line
# is no separator are not folders for this reader.)
while read -r file count; do
  cp "$SHARED/corpora/mbox/$file" "$H/folders/corpus"
  ui_start "$FIX/empty.mbox" -a -f =corpus
  expect_row "$file" 1 "$(centred "Folder is '=corpus' with $count messages $V")"
  ui_exit
done <<'LIST'
mailbox-perl_mbox-src.mbox 45
mailbox-perl_mbox-win-crlf.mbox 45
mailutils_teaparty.mbox 95
ponymail_maven-dev-2017-11-mboxvm.mbox 317
LIST
finish
