#!/bin/bash
# Opening folders with the installed vekprog in a real terminal: the incoming
# mailbox through its temporary copy, new mail delivered by an outside
# program while vekprog runs, the second-reader guard, and a text file that
# is no folder.  (Real folders from the corpora: corpora.sh.)
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
V="[VEK IBM-PC v2.1 PL63]"
COPY=$WORK/tmp/vek-$(id -u)/mbtester   # in the user's own directory; "inbox" names no one: the copy takes the user's name

# --- the incoming mailbox, its copy, and new mail -------------------------
ui_start "$FIX/many.mbox"
expect_row "title" 1 "$(centred "Mailbox is '~/inbox' with 20 messages $V")"
if [ -f "$COPY" ]; then ok; else bad "temporary copy made"; fi
expect_file "copy is the mailbox byte for byte" "$H/inbox" "$COPY"
expect_eq "copy is private" 600 "$(stat -c %a "$COPY")"
if [ ! -e "$H/inbox.lock" ]; then ok; else bad "mailbox lock let go"; fi

"$LIB/deliver" "$H/inbox" -n 3 --tag e2e >/dev/null
ui_keys_wait "with 23 messages" '='
expect_row "title after new mail" 1 "$(centred "Mailbox is '~/inbox' with 23 messages $V")"
cp "$H/inbox" "$WORK/inbox-before-quit"
ui_exit
if [ ! -e "$COPY" ]; then ok; else bad "copy removed on leaving"; fi
expect_file "mailbox untouched by the quick quit" "$WORK/inbox-before-quit" "$H/inbox"

# --- a second reader is refused -------------------------------------------
# The copy of a reader that is still running carries its owner's mark (an
# open-file-description lock), held here by a stand-in for that reader.
cp "$FIX/many.mbox" "$H/inbox"
printf 'left by a crashed run\n' >"$COPY"
python3 -c 'import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.fcntl(fd, 37, struct.pack("hhqqi", fcntl.F_RDLCK, 0, 0, 0, 0))  # F_OFD_SETLK
open(sys.argv[2], "w").close()
time.sleep(60)' "$COPY" "$WORK/marked" &
reader=$!
until [ -e "$WORK/marked" ]; do sleep 0.02; done
ui_run
ui_wait "already reading"
# The screen has scrolled by the time the exit waits for return: the four
# lines follow each other, centred.
screen=$(ui_screen | sed 's/ *$//')
want="$(centred "Hey! An instantiation of VEK is already reading this mail!")
$(centred "If this is in error, then you'll need to save a copy of the")
$(centred "the following file then remove it:")
$(centred "$COPY")"
case $screen in *"$want"*) ok ;; *) bad "guard screen"; printf '%s\n' "$screen" ;; esac
ui_keys Enter
expect_eq "guard exit status" 0 "$("$TUI" wait-exit "$UI_NAME")"
expect_eq "copy left alone" "left by a crashed run" "$(cat "$COPY")"
expect_file "mailbox left alone" "$FIX/many.mbox" "$H/inbox"
kill "$reader"
wait "$reader" 2>/dev/null
rm -f "$COPY"

# --- a text file is no folder --------------------------------------------
printf 'Shopping list\nmilk\n' >"$H/folders/notes"
cp "$FIX/many.mbox" "$H/inbox"
ui_run -f =notes
ui_wait "not in mail folder format"
notes=$(printf '%s' "$H/folders/notes" | tr / '\\')
expect_eq "format error" "$notes is not in mail folder format. I can't read it!!" \
  "$(ui_screen | sed -n '22,23p' | tr -d '\n' | sed 's/ *$//')"
expect_row "format error prompt" 23 "Press return to continue:"
ui_keys_wait '^Command:' Enter
expect_row "empty after the format error" 1 \
  "$(centred "Folder is '=notes' with 0 messages $V")"
ui_exit
finish
