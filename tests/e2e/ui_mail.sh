#!/bin/bash
# The installed vekprog in a real terminal: new mail arriving while it runs,
# and monochrome mode (no colour sequence anywhere).  The plain screen cases
# are folders under index/ and mail/ (run_cases.sh).
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
V="[VEK IBM-PC v2.1 PL63]"

# --- mail appended by another program during the run ----------------------
ui_start "$FIX/three.mbox" -a
"$LIB/deliver" "$H/inbox" -n 1 --tag ui >/dev/null
# The next pass of the loop notices the mailbox grew.
ui_keys_wait "new message received" =
expect_row "new mail announced" 24 "$(centred "1 new message received.")"
expect_row "title counts it" 1 "$(centred "Mailbox is '~/inbox' with 4 messages $V")"
expect_eq "new message listed" 1 "$(ui_screen | grep -c '^   N  4 ')"
"$LIB/deliver" "$H/inbox" -n 2 --tag ui2 >/dev/null
ui_keys_wait "new messages received" =
expect_row "plural" 24 "$(centred "2 new messages received.")"
expect_row "title counts them" 1 "$(centred "Mailbox is '~/inbox' with 6 messages $V")"
ui_exit

# --- monochrome: no colour sequence on the whole screen ---------------------
printf 'monochrome = ON\n' >>"$H/vek.rc"
ui_start "$FIX/many.mbox" -a
# The index's second page, then help for d, then back at the prompt.
ui_keys_wait '^   N  12 ' j NPage
ui_keys_wait "^Help for key:" '?'
ui_keys_wait "d = Mark the current message" d
ui_keys_wait '^Command:' .
expect_row "monochrome menu marks" 18 \
  "d)elete or u)ndelete mail, m)ail a message, r)eply or f)orward mail, q)uit"
if "$TUI" screen "$UI_NAME" -e | grep -q $'\033\\[[0-9;]*[34][0-9]m'; then
  bad "monochrome screen has colour: $("$TUI" screen "$UI_NAME" -e | grep -m1 $'\033' | cat -v)"
else
  ok
fi
ui_exit
finish
