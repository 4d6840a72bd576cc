# Shared by the ui_*.sh tests: vekprog in a private tmux pane (80x25) on a
# copy of a fixture folder, with a home of its own and rows read back as text.
TUI=$SHARED/testkit/tui
FIX=$SRC/tests/fixtures/ui
UI_NAME=ui-$(basename "$0" .sh)-$$
H=$WORK/home
make_home "$H"
mkdir -p "$WORK/tmp"
# Temporary copies go to the test's own directory, so parallel tests never
# see each other's copy of an incoming mailbox.
printf 'tmpdir = %s/tmp/\nsortby = mailbox\n' "$WORK" >>"$H/vek.rc"
trap '"$TUI" stop "$UI_NAME" >/dev/null 2>&1; rm -rf "$WORK"' EXIT

# ui_start MAILBOX_FILE [ARGS...]: vekprog with MAIL=$H/inbox (a copy).
ui_start() {
  local mbox=$1
  shift
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  rm -f "$WORK/tmp/"mb* "$WORK/tmp/"vek-*/mb*
  cp "$mbox" "$H/inbox"
  chmod 600 "$H/inbox"
  (cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
    MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester "$@")
  ui_wait '^Command:'
}
ui_keys() { "$TUI" keys "$UI_NAME" "$@"; sleep 0.15; }
ui_type() { "$TUI" type "$UI_NAME" "$@"; sleep 0.15; }
ui_wait() { "$TUI" wait "$UI_NAME" "$1" "${2:-5}" >/dev/null || bad "waiting for /$1/"; }
ui_screen() { "$TUI" screen "$UI_NAME"; }
# ui_row N: screen row N (from 0), trailing blanks removed.
ui_row() { ui_screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
# expect_row NAME N TEXT
expect_row() { expect_eq "$1" "$3" "$(ui_row "$2")"; }
# centred TEXT: the text as centred on an 80-column row.
centred() { printf '%*s%s' $(((80 - ${#1}) / 2)) '' "$1"; }
ui_exit() {  # leaves with X and checks the status
  ui_keys X
  expect_eq "exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
}
