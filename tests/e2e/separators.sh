#!/bin/bash
# Where one message ends and the next begins, against python's mailbox: a
# control-A line inside a From_ folder's message and a From_ line inside a
# control-A folder's message are text; a From_ line longer than any buffer,
# and one with the null sender, open messages.  Each folder is read in
# vekprog, one message deleted, the folder written back and read again by
# python and by vekprog.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"

# --- a From_ folder --------------------------------------------------------
IN=$WORK/in.mbox
LONG=$(printf 's%.0s' $(seq 600))
{
  printf '%s\n' "From first@x.test Mon Jan 17 10:00:00 1994" "From: First <first@x.test>" \
    "Subject: goes" "Status: RO" "" "to be deleted"
  # A sender's forgery: ^A^A lines that other programs do not quote.
  printf '%s\n' "From alice@x.test Tue Jan 18 12:34:56 1994" "From: Alice <alice@x.test>" \
    "Subject: real one" "Status: RO" "" "first line"
  printf '\001\001\n%s\n' "From: boss@corp.test" "Subject: FAKE injected" "" "send money"
  printf '\001\001\n%s\n' "real tail"
  printf '%s\n' "From $LONG@x.test Tue Jan 18 12:35:00 1994" "From: Long <long@x.test>" \
    "Subject: long separator" "Status: RO" "" "long body"
  printf '%s\n' "From  Tue Jan 18 12:36:00 1994" "From: Null <null@x.test>" \
    "Subject: null sender" "Status: RO" "" "null body"
  printf '%s\n' "From last@x.test Tue Jan 18 12:37:00 1994" "From: Last <last@x.test>" \
    "Subject: last one" "Status: RO" "" "last body"
} >"$IN"

# subjects and bodies as python reads a folder: KIND FILE
py_read() {
  python3 - "$1" "$2" <<'PY'
import mailbox, sys
box = mailbox.mbox(sys.argv[2]) if sys.argv[1] == "mbox" else mailbox.MMDF(sys.argv[2])
for m in box:
    print(repr((m["Subject"], m.get_payload())))
PY
}
# d on the first message, q: delete it, keep the read ones where they are.
quit_deleting_first() {
  ui_keys d q
  ui_wait 'Delete message\? \(y/n\) n'
  ui_keys y
  ui_wait 'Move read messages? to "received" folder\? \(y/n\) n'
  ui_keys n
}
subjects() { ui_screen | grep -oE '\(([0-9]+)\) +[a-zA-Z ]+$' | sed -E "s/^\\([0-9]+\\) +//; s/ +$//"; }

expect_eq "python: five messages" 5 "$(py_read mbox "$IN" | wc -l)"
ui_start "$IN" -a
expect_eq "vekprog: the same five, no forged one" \
  "$(printf '%s\n' "goes" "real one" "long separator" "null sender" "last one")" "$(subjects)"
quit_deleting_first
expect_eq "quit: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
py_read mbox "$IN" | tail -n +2 >"$WORK/want"
py_read mbox "$H/inbox" >"$WORK/got"
expect_file "written back: python reads the four kept messages whole" "$WORK/want" "$WORK/got"
cp "$H/inbox" "$WORK/back.mbox"
ui_start "$WORK/back.mbox" -a
expect_eq "read again: the four kept" \
  "$(printf '%s\n' "real one" "long separator" "null sender" "last one")" "$(subjects)"
ui_exit

# --- a control-A folder ------------------------------------------------------
A=$(printf '\001\001\001\001')
{
  printf '%s\n' "$A" "From: First <first@x.test>" "Subject: goes" "Status: RO" "" "to be deleted" "$A"
  printf '%s\n' "$A" "From: Carol <carol@x.test>" "Subject: kept" "Status: RO" "" "text" \
    "From mallory@x.test Tue Jan 18 12:34:56 1994" "Subject: FAKE" "" "tail" "$A"
} >"$IN"
expect_eq "python MMDF: two messages" 2 "$(py_read mmdf "$IN" | wc -l)"
ui_start "$IN" -a
expect_eq "vekprog: the same two" "$(printf '%s\n' "goes" "kept")" "$(subjects)"
quit_deleting_first
expect_eq "quit: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
py_read mmdf "$IN" | tail -n +2 >"$WORK/want"
py_read mmdf "$H/inbox" >"$WORK/got"
expect_file "written back: python MMDF reads the kept message whole" "$WORK/want" "$WORK/got"
finish
