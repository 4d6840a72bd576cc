#!/bin/bash
# Opening folders with the installed vekprog in a real terminal: the incoming
# mailbox through its temporary copy, new mail delivered by an outside
# program while vekprog runs, the second-reader guard, a text file that is no
# folder, and real folders read in place from the corpora.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
V="[VEK IBM-PC v2.1 PL63]"
MB=$SHARED/corpora/mbox
COPY=$WORK/tmp/vek-$(id -u)/mbtester   # in the user's own directory; "inbox" names no one: the copy takes the user's name
DELIVER=$SHARED/testkit/deliver

# --- the incoming mailbox, its copy, and new mail -------------------------
ui_start "$MB/mailutils_teaparty.mbox"
expect_row "title" 1 "$(centred "Mailbox is '~/inbox' with 95 messages $V")"
if [ -f "$COPY" ]; then ok; else bad "temporary copy made"; fi
expect_file "copy is the mailbox byte for byte" "$H/inbox" "$COPY"
expect_eq "copy is private" 600 "$(stat -c %a "$COPY")"
if [ ! -e "$H/inbox.lock" ]; then ok; else bad "mailbox lock let go"; fi

"$DELIVER" "$H/inbox" -n 3 --tag e2e >/dev/null
ui_keys '='
ui_wait "with 98 messages"
expect_row "title after new mail" 1 "$(centred "Mailbox is '~/inbox' with 98 messages $V")"
cp "$H/inbox" "$WORK/inbox-before-quit"
ui_exit
if [ ! -e "$COPY" ]; then ok; else bad "copy removed on leaving"; fi
expect_file "mailbox untouched by the quick quit" "$WORK/inbox-before-quit" "$H/inbox"

# --- a second reader is refused -------------------------------------------
"$TUI" stop "$UI_NAME" >/dev/null 2>&1
cp "$MB/mailutils_teaparty.mbox" "$H/inbox"
printf 'left by a crashed run\n' >"$COPY"
(cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
  MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester)
ui_wait "already reading"
# The screen has scrolled by the time the exit waits for return: the four
# lines follow each other, centred.
screen=$(ui_screen | sed 's/ *$//')
want="$(centred "Hey! An instantiation of VEK is already reading this mail!")
$(centred "If this is in error, then you'll need to save a copy of the")
$(centred "the following file then remove it:")
$(centred "$(printf '%s' "$COPY" | tr / '\\')")"
case $screen in *"$want"*) ok ;; *) bad "guard screen"; printf '%s\n' "$screen" ;; esac
ui_keys Enter
expect_eq "guard exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
expect_eq "copy left alone" "left by a crashed run" "$(cat "$COPY")"
expect_file "mailbox left alone" "$MB/mailutils_teaparty.mbox" "$H/inbox"
rm -f "$COPY"

# --- a text file is no folder --------------------------------------------
printf 'Shopping list\nmilk\n' >"$H/folders/notes"
"$TUI" stop "$UI_NAME" >/dev/null 2>&1
cp "$MB/mailutils_teaparty.mbox" "$H/inbox"
(cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
  MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester -f =notes)
ui_wait "not in mail folder format"
notes=$(printf '%s' "$H/folders/notes" | tr / '\\')
expect_eq "format error" "$notes is not in mail folder format. I can't read it!!" \
  "$(ui_screen | sed -n '22,23p' | tr -d '\n' | sed 's/ *$//')"
expect_row "format error prompt" 23 "Press return to continue:"
ui_keys Enter
ui_wait '^Command:'
expect_row "empty after the format error" 1 \
  "$(centred "Folder is '=notes' with 0 messages $V")"
ui_exit

# --- real folders in place ------------------------------------------------
for f in mailbox-perl_mbox-win-crlf.mbox:45 ponymail_maven-dev-2017-11-mboxvm.mbox:317; do
  ln -sf "$MB/${f%%:*}" "$H/folders/corpus"
  ui_start "$FIX/one.mbox" -f =corpus
  expect_row "${f%%:*}" 1 "$(centred "Folder is '=corpus' with ${f##*:} messages $V")"
  ui_exit
done

finish
