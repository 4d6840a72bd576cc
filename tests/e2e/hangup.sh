#!/bin/bash
# A closed terminal never locks the user out: a hang-up, SIGTERM or SIGQUIT
# in the index, in the pager, at a question or while a command runs ends
# vekprog like `x` (the mailbox byte for byte as it was, the private
# directory without a copy or a compose directory), and the next start
# opens the mailbox.  A copy whose reader is gone is removed with a note;
# a live second reader is still refused.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
IN=$FIX/three.mbox

# vekprog's process id: the one running with this test's home (other tests
# run their own vekprog beside us).
vek_pid() {
  local p
  for p in $(pgrep -x vekprog); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "HOME=$H" && echo "$p"
  done
}
private_leftovers() { find "$WORK/tmp" -mindepth 2 2>/dev/null; }

# ends STATE SIGNAL: the signal to vekprog, then every check.
ends() {
  local state=$1 sig=$2 pid
  pid=$(vek_pid)
  [ -n "$pid" ] || { bad "$state: vekprog running"; return; }
  kill -s "$sig" "$pid"
  "$TUI" wait-exit "$UI_NAME" >/dev/null || bad "$state: vekprog ended after $sig"
  expect_file "$state, $sig: mailbox as it was" "$IN" "$H/inbox"
  expect_eq "$state, $sig: nothing left in the private directory" "" "$(private_leftovers)"
  ui_run
  ui_wait '^Command:'
  expect_eq "$state, $sig: the next start opens the mailbox" \
    "Mailbox is '~/inbox' with 3 messages [VEK IBM-PC v2.1 PL63]" "$(ui_row 1 | sed 's/^ *//')"
  # Left without writing back, so the next case never meets this one's
  # write-back.
  ui_keys x
  "$TUI" wait-exit "$UI_NAME" >/dev/null || bad "$state, $sig: x ends vekprog"
}

for sig in HUP TERM QUIT; do
  ui_start "$IN"
  ends index "$sig"
done

ui_start "$IN"
ui_keys Enter
ui_wait 'Command \(.*\)|--More--|Command:'
ends pager HUP

ui_start "$IN"
ui_keys d x
ui_wait 'Abandon change to mailbox\? \(y/n\)'
ends question HUP

ui_start "$IN"
ui_keys '!'
ui_wait '^Shell command:'
ui_type "sleep 300"
ui_keys Enter
for _ in $(seq 200); do
  pid=$(vek_pid)
  [ -n "$pid" ] && [ -n "$(pgrep -P "$pid")" ] && break
  sleep 0.05
done
child=$(pgrep -P "$(vek_pid)")
ends child HUP
[ -n "$child" ] && ! kill -0 $child 2>/dev/null && ok || bad "child: the command ended too"

# A copy left by a reader that is gone (killed outright): the folder opens,
# with a note naming the file.
ui_start "$IN"
kill -KILL "$(vek_pid)"
"$TUI" wait-exit "$UI_NAME" >/dev/null
copy=$(private_leftovers)
[ -n "$copy" ] && ok || bad "a killed reader leaves its copy"
ui_run
ui_wait '^Command:'
ui_screen | grep -q "Removed $copy: its reader is gone." &&
  ok || bad "stale copy noted: $(ui_screen)"
expect_file "stale copy: mailbox as it was" "$IN" "$H/inbox"

# A live reader: the second one is refused, as always.
(cd "$H" && "$TUI" start second -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
  MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester)
"$TUI" wait second "already reading this mail" >/dev/null && ok || bad "second reader refused"
"$TUI" stop second >/dev/null 2>&1
ui_keys q
finish
