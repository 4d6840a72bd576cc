#!/bin/bash
# Runs screen cases: each folder tests/e2e/<area>/<case>/ is vekprog (or its
# program) started on its in.mbox, driven by its keys, and compared with its
# expected results (tests/e2e/README.md describes the files).  ctest runs one case per test;
# by hand: E=<installed tree> bash tests/e2e/run_cases.sh tests/e2e/index/*
# With UPDATE=1 a case's screen.txt is rewritten from the screen it got.
. "$(dirname "$0")/lib/common.sh"
TUI=$LIB/tui
export TUI_DIR=$WORK
timeout=${TUI_TIMEOUT:-10}

# rows: the screen, trailing blanks removed.
rows() { "$TUI" screen "$name" | sed 's/ *$//'; }
screen_is() { rows >"$cw/got.txt"; cmp -s "$1" "$cw/got.txt"; }
# grep_unmatched FILE: prints the patterns of FILE that match no row.
grep_unmatched() {
  local re
  rows >"$cw/got.txt"
  while IFS= read -r re || [ -n "$re" ]; do
    [ -z "$re" ] || grep -Eq -- "$re" "$cw/got.txt" || printf '%s\n' "$re"
  done <"$1"
}
no_grep_unmatched() { [ -z "$(grep_unmatched "$1")" ]; }

# once REGEX: exactly one row matches.
once() { [ "$(rows | grep -Ec -- "$1")" = 1 ]; }

# shell CMD: CMD (a bash line of a keys file) with the case's home $H, its
# temporary directory $TMP, its folder $CASE, $E, $LIB, $TUI and the pane's
# $NAME, and these:
#   row N     screen row N (from 1), trailing blanks removed
#   erow N    row N with its attributes (escape sequences)
#   width N   the cells row N spans, trailing blanks included
#   centred TEXT   TEXT as centred on an 80-column row
#   modes     the pane's title and the terminal modes the program set
shell() {
  H=$cw/home TMP=$cw/tmp CASE=$case_dir E=$E LIB=$LIB TUI=$TUI NAME=$name bash -c '
row() { "$TUI" screen "$NAME" | sed -n "$1p" | sed "s/ *\$//"; }
erow() { "$TUI" screen "$NAME" -e | sed -n "$1p"; }
width() { "$TUI" screen "$NAME" | sed -n "$1p" | wc -L; }
centred() { printf "%*s%s" $(((80 - ${#1}) / 2)) "" "$1"; }
modes() {
  tmux -S "$TUI_DIR/tui-$NAME/sock" display -p -t main "#{pane_title}|#{alternate_on}|#{cursor_flag}|#{insert_flag}|#{keypad_cursor_flag}|#{keypad_flag}|#{mouse_any_flag}|#{wrap_flag}|#{origin_flag}"
}
'"$1"
}

# send LINE: one line of a keys file.
send() {
  case $1 in
    wait:*) "$TUI" wait "$name" "${1#wait:}" "$timeout" >/dev/null 2>"$cw/wait.err" ;;
    type:*) local text=${1#type:}; "$TUI" type "$name" "${text//\$H/$cw/home}" ;;
    once:*)
      wait_for "$timeout" once "${1#once:}" || {
        { echo "not exactly one row matches /${1#once:}/; the screen:"; rows; } >"$cw/wait.err"
        return 1
      } ;;
    resize:*) local sz=${1#resize:}; "$TUI" resize "$name" "${sz%x*}" "${sz#*x}" ;;
    sh:*)
      shell "${1#sh:}" >"$cw/wait.err" 2>&1 || {
        { echo "the command failed; the screen:"; rows; } >>"$cw/wait.err"
        return 1
      } ;;
    until:*)
      wait_for "$timeout" shell "${1#until:}" >/dev/null 2>&1 || {
        { echo "still false after ${timeout}s; the screen:"; rows; } >"$cw/wait.err"
        return 1
      } ;;
    # One character is sent as itself: ";" would end a tmux command.
    ?) "$TUI" type "$name" "$1" ;;
    *) "$TUI" keys "$name" "$1" ;;
  esac
}

# run_case DIR: one case; returns 1 when a check failed.
run_case() {
  local dir=$1 fails=0 n=0 line got id
  case_dir=$dir
  id=$(basename "$(dirname "$dir")")/$(basename "$dir")
  # A short path: a case may show one on an 80-column row.
  case_no=$((case_no + 1))
  cw=$WORK/$case_no
  name=case-$(echo "$id" | tr / _)-$$
  local H=$cw/home
  make_home "$H"
  mkdir -p "$cw/tmp"
  printf 'tmpdir = %s/tmp/\nsortby = mailbox\n' "$cw" >>"$H/vek.rc"
  [ -f "$dir/rc" ] && cat "$dir/rc" >>"$H/vek.rc"
  if [ -f "$dir/in.mbox" ]; then cp "$dir/in.mbox" "$H/inbox"; else : >"$H/inbox"; fi
  chmod 600 "$H/inbox"
  [ -d "$dir/folders" ] && cp -RL "$dir/folders/." "$H/folders/"
  local args=() envs=() size=80x25
  [ -f "$dir/args" ] && mapfile -t args <"$dir/args"
  [ -f "$dir/env" ] && mapfile -t envs <"$dir/env"
  envs=("${envs[@]//\$H/$H}")
  [ -f "$dir/size" ] && size=$(cat "$dir/size")
  local prog=("$E/bin/vekprog" -u tester)
  [ -f "$dir/program" ] && prog=("$E/bin/$(cat "$dir/program")")
  if [ -f "$dir/setup" ]; then
    (cd "$H" && shell "$(cat "$dir/setup")") >"$cw/setup.err" 2>&1
    case $? in
      0) ;;
      77) echo "SKIP: $id: $(cat "$cw/setup.err")"; skipped=$((skipped + 1)); return ;;
      *) echo "FAIL: $id: setup"; cat "$cw/setup.err"; failed=$((failed + 1)); return ;;
    esac
  fi

  (cd "$H" && "$TUI" start "$name" -x "${size%x*}" -y "${size#*x}" -- env -i PATH=/usr/bin:/bin \
    TERM=xterm TZ=UTC VEK="$E" HOME="$H" MAIL="$H/inbox" USER=tester "${envs[@]}" \
    "${prog[@]}" "${args[@]}")
  # Keys typed before the program reads the terminal could be echoed or
  # dropped: wait for the command prompt unless the case says what to wait for.
  [ "$(head -c 5 "$dir/keys" 2>/dev/null)" = wait: ] || send 'wait:^Command:' </dev/null || {
    echo "FAIL: $id: no command prompt"; cat "$cw/wait.err"; fails=1
  }
  while [ "$fails" -eq 0 ] && IFS= read -r line; do
    n=$((n + 1))
    [ -z "$line" ] && continue
    if ! send "$line" </dev/null; then
      echo "FAIL: $id: keys line $n: $line"
      cat "$cw/wait.err"
      fails=1
    fi
  done <"$dir/keys"

  if [ "$fails" -eq 0 ] && [ -f "$dir/exit" ]; then
    got=$("$TUI" wait-exit "$name" "$timeout" 2>&1)
    [ "$got" = "$(cat "$dir/exit")" ] || { echo "FAIL: $id: exit status $got, wanted $(cat "$dir/exit")"; fails=1; }
  fi
  if [ "$fails" -eq 0 ] && [ -f "$dir/screen.txt" ]; then
    if ! wait_for "$timeout" screen_is "$dir/screen.txt"; then
      echo "FAIL: $id: screen (- wanted, + got)"
      diff -u "$dir/screen.txt" "$cw/got.txt" | tail -n +3
      fails=1
      [ "${UPDATE:-}" = 1 ] && cp "$cw/got.txt" "$dir/screen.txt" && echo "updated $dir/screen.txt"
    fi
  fi
  if [ "$fails" -eq 0 ] && [ -f "$dir/screen.grep" ]; then
    if ! wait_for "$timeout" no_grep_unmatched "$dir/screen.grep"; then
      echo "FAIL: $id: no row matches:"
      grep_unmatched "$dir/screen.grep" | sed 's/^/  /'
      echo "the screen:"
      cat "$cw/got.txt"
      fails=1
    fi
  fi
  if [ "$fails" -eq 0 ] && [ "${UPDATE:-}" = 1 ] && [ ! -f "$dir/screen.txt" ] && [ ! -f "$dir/screen.grep" ]; then
    wait_for 1 false
    rows >"$dir/screen.txt" && echo "wrote $dir/screen.txt"
  fi
  if [ -f "$dir/out.mbox" ] && ! cmp -s "$dir/out.mbox" "$H/inbox"; then
    echo "FAIL: $id: the mailbox afterwards (- wanted, + got)"
    diff -u "$dir/out.mbox" "$H/inbox" | tail -n +3 | head -40
    fails=1
  fi
  if [ -d "$dir/home" ]; then
    while IFS= read -r f; do
      if ! cmp -s "$dir/home/$f" "$H/$f"; then
        echo "FAIL: $id: ~/$f afterwards (- wanted, + got)"
        diff -u "$dir/home/$f" "$H/$f" | tail -n +3 | head -40
        fails=1
      fi
    done < <(cd "$dir/home" && find . -type f | sed 's|^\./||')
  fi
  "$TUI" stop "$name" >/dev/null 2>&1
  if [ "$fails" -eq 0 ]; then ok; echo "ok: $id"; else failed=$((failed + 1)); fi
}

[ $# -gt 0 ] || { echo "usage: $0 CASE_DIR..." >&2; exit 2; }
skipped=0 case_no=0
for d in "$@"; do
  if [ ! -f "$d/keys" ]; then echo "FAIL: $d holds no keys file"; failed=$((failed + 1)); continue; fi
  run_case "$(cd "$d" && pwd)"
done
# Every case skipped: ctest counts the test as skipped.
[ "$skipped" -gt 0 ] && [ "$passed" -eq 0 ] && [ "$failed" -eq 0 ] && exit 77
finish
