# Shared by the scripts that drive vekprog on the screen: vekprog in a tmux
# pane of its own (80x25) on a copy of a fixture folder, with a home of its
# own and rows read back as text.  Checks wait for what they expect, up to
# $TUI_TIMEOUT seconds, instead of sleeping after keys.
TUI=$LIB/tui
export TUI_DIR=$WORK
FIX=$SRC/tests/fixtures/ui
UI_NAME=ui-$(basename "$0" .sh)-$$
H=$WORK/home
make_home "$H"
mkdir -p "$WORK/tmp"
# Temporary copies go to the test's own directory, so parallel tests never
# see each other's copy of an incoming mailbox.
printf 'tmpdir = %s/tmp/\nsortby = mailbox\n' "$WORK" >>"$H/vek.rc"
at_exit '"$TUI" stop "$UI_NAME" >/dev/null 2>&1'

# ui_run ARGS...: vekprog in the pane, as it is (no copying, no waiting).
ui_run() {
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  (cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
    MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester "$@")
}
# ui_start MAILBOX_FILE [ARGS...]: vekprog with MAIL=$H/inbox (a copy),
# once it asks for a command.
ui_start() {
  local mbox=$1
  shift
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  rm -f "$WORK/tmp/"mb* "$WORK/tmp/"vek-*/mb*
  cp "$mbox" "$H/inbox"
  chmod 600 "$H/inbox"
  ui_run "$@"
  ui_wait '^Command:'
}
# ui_start_in_ns MAILBOX_FILE [ARGS...]: vekprog as "tester" inside the
# network namespace $NS (lib/servers.sh) with a bare environment and
# MAIL=$H/inbox (a copy), once it asks for a command.
ui_start_in_ns() {
  local mbox=$1
  shift
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  cp "$mbox" "$H/inbox"
  chmod 600 "$H/inbox"
  (cd "$H" && "$TUI" start "$UI_NAME" -- ip netns exec "$NS" env -i PATH=/usr/bin:/bin \
    TERM=xterm VEK="$E" HOME="$H" MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester "$@")
  ui_wait '^Command:'
}
ui_keys() { "$TUI" keys "$UI_NAME" "$@"; }
ui_type() { "$TUI" type "$UI_NAME" "$@"; }
ui_wait() { "$TUI" wait "$UI_NAME" "$1" ${2:+"$2"} >/dev/null || bad "waiting for /$1/"; }
# ui_keys_wait REGEX KEY...: the keys, then wait until a row matches REGEX.
ui_keys_wait() {
  local re=$1
  shift
  ui_keys "$@"
  ui_wait "$re"
}
# ui_answers REGEX KEY [REGEX KEY]...: waits for each REGEX in turn and
# answers it with KEY.
ui_answers() {
  while [ $# -ge 2 ]; do
    ui_wait "$1"
    ui_keys "$2"
    shift 2
  done
}
# ui_compose TO SUBJECT [MODE]: `m` and its prompts: To, Subject, Copies
# (none) and the send mode (MODE typed, or the default).
ui_compose() {
  ui_keys m
  ui_wait "Send the message to:"
  ui_type "$1"
  ui_keys Enter
  ui_wait "^Subject:"
  ui_type "$2"
  ui_keys Enter
  ui_answers "^Copies to:" Enter
  ui_wait "normal,send with privacy:"
  [ -n "${3:-}" ] && ui_type "$3"
  ui_keys Enter
}
# ui_send_as_is: the composer's Subject (kept), Copies and mode prompts
# taken as offered, then the message sent.
ui_send_as_is() {
  ui_answers "^Subject:" Enter "^Copies to:" Enter "normal,send with privacy:" Enter "Mailing Action" s
  ui_wait "Mail sent/queued!"
}
ui_screen() { "$TUI" screen "$UI_NAME"; }
# ui_row N: screen row N (from 0), trailing blanks removed.
ui_row() { ui_screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
# expect_row NAME N TEXT: row N becomes TEXT (waits for it, then diffs).
expect_row() {
  local end=$(($(date +%s) + ${TUI_TIMEOUT:-10}))
  while [ "$(ui_row "$2")" != "$3" ] && [ "$(date +%s)" -lt "$end" ]; do sleep 0.02; done
  expect_eq "$1" "$3" "$(ui_row "$2")"
}
# centred TEXT: the text as centred on an 80-column row.
centred() { printf '%*s%s' $(((80 - ${#1}) / 2)) '' "$1"; }
ui_exit() {  # leaves with X and checks the status
  ui_keys X
  expect_eq "exit status" 0 "$("$TUI" wait-exit "$UI_NAME")"
}
