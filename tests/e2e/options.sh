#!/bin/bash
# The options editor of the installed vekprog in a real terminal: several
# values changed and saved, the settings file private with the user's own
# file kept as the backup, and the values back after a restart.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
# An eight-bit text the editor never touches must survive the save.
printf 'attribution = Caf\xc3\xa9 \xe9crit:\n' >>"$H/vek.rc"
cp "$H/vek.rc" "$WORK/original.rc"
row() { printf '%-21s: %s' "$1" "$2"; }

ui_start "$FIX/three.mbox"
ui_keys o
ui_wait "-- VEK Options Editor --"
expect_row "title" 1 "$(centred "-- VEK Options Editor --")"
expect_row "sort row" 6 "$(row "S)orting criteria" "Mailbox Order")"
ui_keys y
ui_type "Zoe Example"
ui_keys Enter
ui_keys 0
ui_type 45
ui_keys Enter
ui_keys n Space .
ui_keys u Space Space .
ui_keys s Space Space r .  # mailbox order, sent, received, reversed
ui_keys 2
ui_type '\n--\n'
ui_keys Enter
expect_row "separator shown escaped" 13 "$(row "2) Message Separator" '\n--\n')"
ui_keys '>'
ui_wait "Options saved in file"
ui_keys i
# The new poptime makes a fetch due at once; with no POP server yet it asks
# for one, and an empty field ends that set-up.
ui_wait "POP Server Setup"
ui_keys Escape
ui_wait '^Command:'
ui_exit

expect_eq "settings file private" 600 "$(stat -c %a "$H/vek.rc")"
expect_file "backup is the user's own file" "$WORK/original.rc" "$H/vekrc.old"
grep -qx 'fullname = Zoe Example' "$H/vek.rc" && ok || bad "full name saved"
grep -qx 'poptime = 45' "$H/vek.rc" && ok || bad "poptime saved"
grep -qx 'messagesep = \\n--\\n' "$H/vek.rc" && ok || bad "separator saved escaped"
grep -qx "$(printf 'attribution = Caf\xc3\xa9 \xe9crit:')" "$H/vek.rc" && ok ||
  bad "eight-bit text saved whole"
grep -q '^# userlevel: ' "$H/vek.rc" && ok || bad "comments from vekrc.inf"

# A restart reads every value back.  With a poptime set and no POP server
# yet, the first timed fetch asks for the server: leaving the field empty
# ends that set-up.
ui_run
ui_wait "POP Server Setup"
ui_keys Escape
ui_wait '^Command:'
ui_keys o
ui_wait "-- VEK Options Editor --"
expect_row "name" 9 "$(row "Y)our full name" "Zoe Example")"
expect_row "poptime" 11 "$(printf '%-40s%s' "$(row "0) Pop time interval" 45)" "K)eep mail on server : OFF")"
expect_row "separator" 13 "$(row "2) Message Separator" '\n--\n')"
expect_row "sort" 6 "$(row "S)orting criteria" "Reverse Date Mail Rec'vd")"
expect_row "level" 15 "$(row "U)ser level" "Expert User")"
expect_row "names" 16 "$(row "N)ames only" OFF)"
# A second save keeps the first backup.
ui_keys '>'
ui_wait "Options saved in file"
expect_file "second save: backup kept" "$WORK/original.rc" "$H/vekrc.old"
ui_keys x
expect_eq "x leaves the program" 0 "$("$TUI" wait-exit "$UI_NAME")"
finish
