#!/bin/bash
# A file of the user's own called "pickout" in the home directory: vekprog
# neither overwrites nor removes it, at a plain start and exit, nor while a
# message is composed with the builtin editor (whose "~m" still picks a
# message out through its own hand-off file) and abandoned.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
head -c 300 /dev/urandom >"$WORK/mine"
cp "$WORK/mine" "$H/pickout"
printf 'userlevel = 1\n' >>"$H/vek.rc"

ui_start "$FIX/one.mbox" -a
ui_exit
expect_file "start and exit: ~/pickout as it was" "$WORK/mine" "$H/pickout"

ui_start "$FIX/one.mbox" -a
ui_keys m
ui_wait "Send the message to:"
ui_type "ann@x.test"
ui_keys Enter
ui_wait "^Subject:"
ui_type "Picked"
ui_keys Enter
ui_wait "^Copies to:"
ui_keys Enter
ui_wait "normal,send with privacy:"
ui_keys Enter
ui_wait "Enter message."
expect_file "while editing: ~/pickout as it was" "$WORK/mine" "$H/pickout"
ui_type "~m 1"
ui_keys Enter
ui_wait "Added [0-9]+ lines"
ui_type "."
ui_keys Enter
ui_wait "Mailing Action"
ui_keys f
ui_wait '^Command:'
ui_exit
expect_file "after editing and exit: ~/pickout as it was" "$WORK/mine" "$H/pickout"
expect_eq "no hand-off file left in the private directory" "" \
  "$(ls "$WORK/tmp/vek-$(id -u)/" 2>/dev/null | grep -v '^compose-' | grep pickout)"
finish
