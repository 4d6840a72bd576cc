#!/bin/bash
# Leaving, saving, copying, changing folder and printing in the installed
# vekprog in a real terminal; every folder written is compared byte for byte
# (every message keeps its own From_ line; a fresh one would carry the time
# of writing, made fixed here) and read back by python's mailbox module and
# mutt with the same messages.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
printf 'userlevel = 1\nprint = cp %%s %s/printed\n' "$WORK" >>"$H/vek.rc"

# 1 read (a "From " body line), 2 unread, 3 new without a final line end.
IN=$WORK/in.mbox
printf '%s\n' "From ada@example.org Sun Nov  1 10:01:00 2026" "From: Ada Lovelace <ada@example.org>" \
  "Subject: read one" "Status: RO" "" "first body" "From the body, quoted in folders" "" \
  "From grace@example.org Mon Nov  2 10:02:00 2026" "From: Grace Hopper <grace@example.org>" \
  "Subject: unread one" "Status: O" "" "second body" "" \
  "From alan@example.org Tue Nov  3 10:03:00 2026" "From: Alan Turing <alan@example.org>" \
  "Subject: new one" "" >"$IN"
printf 'no final line end' >>"$IN"
sed -n 1,15p "$IN" >"$WORK/m12"  # messages 1 and 2 as they were

# The fresh From_ lines carry the time of writing.
fixed() { sed -E 's/^From mailer-daemon [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{1,2} [0-9:]{8} [0-9]{4}/From mailer-daemon DATE/' "$1"; }
# expect_folder NAME FILE: FILE (fresh From_ lines fixed) against $WORK/want
expect_folder() {
  fixed "$2" >"$WORK/got"
  expect_file "$1" "$WORK/want" "$WORK/got"
}
want() { printf '%s\n' "$@" >"$WORK/want"; }
# no_cr NAME FILE: new files are written with LF line ends only
no_cr() { if grep -q $'\r' "$2"; then bad "$1: a CR byte in $2"; else ok; fi; }
NEW3=("From alan@example.org Tue Nov  3 10:03:00 2026" "From: Alan Turing <alan@example.org>" "Subject: new one" "Status: O" "" "no final line end")

# --- save to a folder, quit with every question answered y -------------------
ui_start "$IN" -a
expect_row "pointnew: the new message is current" 6 "-> N  3   Nov 3  Alan Turing        (5)    new one"
ui_keys s
expect_row "save prompt offers the sender's name" 22 "Save message to: =alan"
ui_type "=saved"
ui_keys Enter
expect_row "saved" 24 "$(centred "Message 3 saved to folder =saved.")"
expect_row "saved: marked deleted" 6 "-> D  3   Nov 3  Alan Turing        (5)    new one"
ui_keys q
expect_row "delete question" 21 "Command: Quit                                        Delete message? (y/n) n"
ui_keys y
ui_keys y
ui_keys y
expect_eq "quit: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
want "${NEW3[@]}"
expect_folder "saved folder: its own From_ line, Status line, line end added" "$H/folders/saved"
want "From ada@example.org Sun Nov  1 10:01:00 2026" "From: Ada Lovelace <ada@example.org>" \
  "Subject: read one" "Status: OR" "" "first body" ">From the body, quoted in folders" ""
expect_folder "received: the read message, its From body line quoted" "$H/folders/received"
want "From grace@example.org Mon Nov  2 10:02:00 2026" "From: Grace Hopper <grace@example.org>" \
  "Subject: unread one" "Status: O" "" "second body" ""
expect_folder "inbox keeps the unread one with its From_ line" "$H/inbox"
no_cr "new folder" "$H/folders/saved"
no_cr "new received folder" "$H/folders/received"
expect_eq "inbox keeps its mode" 600 "$(stat -c %a "$H/inbox")"
expect_eq "received made private" 600 "$(stat -c %a "$H/folders/received")"
expect_eq "no temporary files left" "" "$(ls "$WORK/tmp/vek-$(id -u)/")"

# Read back by other mail software: same count, same bodies.
# python's mailbox reads each written folder with the same messages and
# bodies (line ends made LF; the "From " body line quoted, which python takes
# for a separator in the original).  mutt, when installed, reads them too:
# it copies every message it finds to a folder of its own, which python
# then reads the same way.
check_read() {  # NAME SAVED RECEIVED INBOX
  if python3 - "$2" "$3" "$4" <<'PY'; then ok; else bad "$1"; fi
import mailbox, sys
def body(m):
    return m.get_payload(decode=False).encode().replace(b"\r\n", b"\n").rstrip(b"\n")
orig = {"read one": b"first body\n>From the body, quoted in folders", "unread one": b"second body",
        "new one": b"no final line end"}
want = {sys.argv[1]: ["new one"], sys.argv[2]: ["read one"], sys.argv[3]: ["unread one"]}
for path, subjects in want.items():
    got = list(mailbox.mbox(path))
    if [m["Subject"] for m in got] != subjects or any(body(m) != orig[m["Subject"]] for m in got):
        print("FAIL: read back", path, [(m["Subject"], body(m)) for m in got]); sys.exit(1)
PY
}
check_read "python reads the folders" "$H/folders/saved" "$H/folders/received" "$H/inbox"
if command -v mutt >/dev/null; then
  mkdir -p "$WORK/mutt-home"
  for f in saved received inbox; do
    src=$H/folders/$f
    [ "$f" = inbox ] && src=$H/inbox
    HOME=$WORK/mutt-home TERM=xterm timeout 20 script -qec "mutt -n -F /dev/null -f '$src' \
      -e 'set confirmappend=no confirmcreate=no quit=yes mbox_type=mbox auto_tag=yes' \
      -e 'push \"<tag-pattern>~A<enter><copy-message>$WORK/mutt-$f<enter><quit>\"'" /dev/null \
      >/dev/null 2>&1
  done
  check_read "mutt reads the folders" "$WORK/mutt-saved" "$WORK/mutt-received" "$WORK/mutt-inbox"
else
  echo "mutt is not installed: python alone reads the folders back"
fi

# --- copy to a plain file, quick quit: no question, the new message gets its
# Status line and only it is rewritten ------------------------------------------
rm -f "$H/folders/received"
ui_start "$IN" -a
ui_keys C
expect_row "copy prompt" 21 "Command: Copy to folder                 (Use '?' to list your folders)"
ui_type "$H/letter.txt"
ui_keys Enter
expect_row "copied" 24 "$(centred "Message 3 copied to folder ~/letter.txt.")"
expect_row "copy leaves it undeleted" 6 "-> N  3   Nov 3  Alan Turing        (5)    new one"
ui_keys Q
expect_eq "Q: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
want "From: Alan Turing <alan@example.org>" "Subject: new one" "Status: O" "" "no final line end"
expect_folder "plain file: no From_ line, LF line ends" "$H/letter.txt"
want "${NEW3[@]}"
cat "$WORK/m12" "$WORK/want" >"$WORK/want13" && mv "$WORK/want13" "$WORK/want"
expect_folder "Q keeps all, rewrites from the new message on" "$H/inbox"
if [ -e "$H/folders/received" ]; then bad "Q stored nothing"; else ok; fi

# --- cancelling: q at a question, then x abandons ---------------------------------
ui_start "$IN" -a
ui_keys s
ui_type "=saved"
ui_keys Enter
ui_keys q
ui_keys q
expect_row "cancelled: back at the prompt" 21 "Command:"
expect_row "cancelled: still deleted" 6 "-> D  3   Nov 3  Alan Turing        (5)    new one"
ui_keys Q
expect_eq "Q: exit" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
want "${NEW3[@]}"
cat "$WORK/m12" "$WORK/want" >"$WORK/want13" && mv "$WORK/want13" "$WORK/want"
expect_folder "Q keeps the deleted message (no question, default n)" "$H/inbox"
ui_start "$IN" -a
ui_keys s
ui_type "=saved"
ui_keys Enter
ui_keys x
expect_row "x asks" 21 "Command: Exit                             Abandon change to mailbox? (y/n) n"
ui_keys y
expect_eq "x: exit" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
expect_file "x leaves the mailbox as it was" "$IN" "$H/inbox"

# --- change folder, resynchronise, quit an ordinary folder ------------------------------
ui_start "$IN" -a
ui_keys c
expect_row "change prompt" 22 "Change to which folder:"
ui_type "=nosuch"
ui_keys Enter
# Names resolved from =name are shown as Linux writes them.
expect_row "missing folder refused" 24 "$(centred "Can't open folder '$H/folders/nosuch' for reading!")"
ui_type "=saved"
ui_keys Enter
ui_keys Enter  # the move question: n keeps everything
ui_wait "Folder is '=saved'"
# Saved three times above (the first run, the cancelled one, the abandoned one).
expect_row "changed" 1 "$(centred "Folder is '=saved' with 3 messages [VEK IBM-PC v2.1 PL63]")"
ui_keys C
ui_type "=saved"
ui_keys Enter
expect_row "copy to the open folder refused" 24 "$(centred "Can't copy to same folder!")"
ui_keys Enter
ui_keys '$'
ui_wait "Folder is '=saved'"
expect_row "resync of an unchanged folder" 1 "$(centred "Folder is '=saved' with 3 messages [VEK IBM-PC v2.1 PL63]")"
ui_keys q
expect_eq "quit an ordinary folder" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
want "${NEW3[@]}"
cat "$WORK/m12" "$WORK/want" >"$WORK/want13" && mv "$WORK/want13" "$WORK/want"
expect_folder "the left mailbox kept all, the new one with its Status" "$H/inbox"

# --- printing through a command that copies its file -------------------------------
ui_start "$IN" -a
ui_keys k p
ui_wait "Press any key to return to VEK"  # what the command said stays
ui_keys Space
ui_wait "sent to print"
expect_row "printed" 24 "$(centred "Message sent to print.")"
want "From: Grace Hopper <grace@example.org>" "Subject: unread one" "Status: O" "" "second body" ""
expect_folder "print file: plain text" "$WORK/printed"
expect_row "print leaves it untagged" 5 "-> O  2   Nov 2  Grace Hopper       (7)    unread one"
ui_exit
finish
