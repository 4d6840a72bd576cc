#!/bin/bash
# First run in a real terminal: the home, the settings file, the incoming
# mailbox and the folders directory are created after the user's answers.
. "$(dirname "$0")/lib/common.sh"
TUI=$LIB/tui
export TUI_DIR=$WORK
name=firstrun$$
H=$WORK/users/tester   # does not exist yet, nor does its parent
trap '$TUI stop $name >/dev/null 2>&1; rm -rf "$WORK"' EXIT

$TUI start "$name" -e VEK="$E" -e HOME="$H" -e USER=tester -e TMPDIR="$WORK" \
  -- env -u MAIL "$E/bin/vekprog" -u tester >/dev/null
if $TUI wait "$name" 'directory .* for you and set it up \(y/n\)\? y' >/dev/null; then ok; else
  bad "first-run question"; $TUI screen "$name"
fi
# Paths show as Linux writes them, and long lines wrap at 80 columns.
Hpkg=$H
joined() { $TUI screen "$name" | tr -d '\n'; }
case $(joined) in
  *"This version of VEK requires the use of a vek.rc file in ($Hpkg)"*) ok ;;
  *) bad "first-run notice names the home"; $TUI screen "$name" ;;
esac
$TUI type "$name" y
if $TUI wait "$name" 'Shall I create the directory' >/dev/null; then ok; else
  bad "folders question"; $TUI screen "$name"
fi
case $(joined) in
  *"folders directory ($Hpkg/folders) to store"*) ok ;;
  *) bad "folders notice"; $TUI screen "$name" ;;
esac
expect_eq "great" 1 "$($TUI screen "$name" | grep -c "Great! I'll do it now.")"
$TUI type "$name" y
$TUI wait "$name" '^Command:' >/dev/null || bad "index after the questions"
$TUI type "$name" x
status=$($TUI wait-exit "$name")
expect_eq "exit status" 0 "$status"

[ -d "$H" ] && ok || bad "home created"
[ -d "$H/folders" ] && ok || bad "folders directory created"
expect_file "settings file is the package defaults" "$E/vekrc.def" "$H/vek.rc"
expect_eq "settings file mode" 600 "$(stat -c %a "$H/vek.rc")"
[ -f "$H/tester" ] && [ ! -s "$H/tester" ] && ok || bad "empty incoming mailbox created"
finish
