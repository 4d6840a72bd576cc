#!/bin/bash
# The shell escape and printing leave the command's whole output on the
# screen until a key; a clean exit leaves nothing in the private directory.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
printf 'userlevel = 1\nprint = cat %%s\n' >>"$H/vek.rc"

ui_start "$FIX/three.mbox"
ui_keys '!'
ui_wait '^Shell command:'
ui_type 'for i in 1 2 3 4 5; do echo line-$i; done; exit 3'
ui_keys Enter
ui_wait 'Press any key to return to VEK:'
for i in 1 2 3 4 5; do
  ui_screen | grep -qx "line-$i *" && ok || bad "shell output line $i stays"
done
ui_keys Space
ui_wait 'Return code was 3\.'
ui_wait '^Command:'

# The print command's output (the message itself, through cat) stays too.
ui_keys p
ui_wait 'Press any key to return to VEK:'
ui_screen | grep -q '^Subject: Message number 1' && ok || bad "print output stays"
ui_keys Space
ui_wait 'Message sent to print\.'

ui_exit
expect_eq "nothing left in the private directory" "" "$(find "$WORK/tmp" -mindepth 2)"
finish
