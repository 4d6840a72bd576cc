#!/bin/bash
# pop3 against a real POP3 server (dovecot) in a private network namespace:
# messages fetched into the mailbox in the folder format, deleted on the
# server only with -d, a refused login, a silent server, and the password
# kept out of every argument list.
. "$(dirname "$0")/lib/common.sh"
need_shared testkit "the POP3 server (dovecot) script pop3-server"
TK=$SHARED/testkit
P=$E/bin/pop3
NS=vek-pop3-$$
PW=Pw-$$-never-shown
chmod 755 "$WORK"  # dovecot's own users must reach the server directory
SRV=$WORK/pop
stall_pid=
cleanup() {
  [ -n "$stall_pid" ] && kill "$stall_pid" 2>/dev/null
  "$TK/pop3-server" stop "$SRV" >/dev/null 2>&1
  ip netns del "$NS-stall" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

. "$LIB/dovecot.sh"
dovecot_two_messages
mkdir -p "$WORK/run"
# fetch PASSWORD ARGS...: pop3 in the namespace, the password on stdin.
fetch() {
  local pw=$1; shift
  rm -f "$WORK/run/pop.err"
  (cd "$WORK/run" && printf '%s\n' "$pw" | VEK_NET_TIMEOUT=${TIMEOUT:-20} ip netns exec "$NS" "$P" "$@" \
      >"$WORK/out" 2>"$WORK/err")
  rc=$?
}
# Separator lines as the folder reader sees them: "From " and seven or eight
# words whose sixth is a time.
separators() {
  tr -d '\r' <"$1" | awk '/^From / && (NF == 7 || NF == 8) && $6 ~ /^[0-9][0-9]?:/ { n++ } END { print n + 0 }'
}

# 1. Without -d: both messages land in the mailbox and stay on the server.
fetch "$PW" -utest -p- "$WORK/keep.mbx" 127.0.0.1
expect_eq "fetch status" 0 "$rc"
expect_eq "two messages in the mailbox" 2 "$(separators "$WORK/keep.mbx")"
expect_eq "still on the server without -d" 2 "$(on_server)"
tr -d '\r' <"$WORK/keep.mbx" | sed -n '1p;7,10p' | sed 's/ [A-Z][a-z][a-z] [A-Z][a-z][a-z] .*//' >"$WORK/got"
printf 'From ann@x.test\n>From the start of a line\n.leading dot\nlast\n\n' >"$WORK/want"
expect_file "From_ line, quoted body line, dots undone" "$WORK/want" "$WORK/got"
expect_eq "new mailbox is private" 600 "$(stat -c %a "$WORK/keep.mbx")"
expect_eq "no lock left" no "$([ -e "$WORK/keep.mbx.lock" ] && echo yes || echo no)"

# 2. A refused login writes pop.err and changes nothing.
cp "$WORK/keep.mbx" "$WORK/before"
fetch wrong-password -utest -d -p- "$WORK/keep.mbx" 127.0.0.1
expect_eq "wrong password status" 1 "$rc"
expect_eq "wrong password explained" "pop3: the POP server 127.0.0.1 refused the login of user test: -ERR [AUTH] Authentication failed." "$(cat "$WORK/run/pop.err")"
expect_file "mailbox unchanged after a refusal" "$WORK/before" "$WORK/keep.mbx"
expect_eq "server unchanged after a refusal" 2 "$(on_server)"

# 3. With -d, appending to an existing mailbox with LF lines; the password on
# stdin never shows in any process's argument list meanwhile.
printf 'From old Tue Jan 18 12:34:56 1994\nSubject: old\n\nold\n' >"$WORK/in.mbx"
printf '%s\n' "$PW" >"$WORK/pattern"  # a pattern file keeps it out of grep's own arguments
( while [ ! -e "$WORK/done" ]; do
    grep -l -a -F -f "$WORK/pattern" /proc/[0-9]*/cmdline 2>/dev/null >>"$WORK/seen"
  done ) &
watcher=$!
fetch "$PW" -utest -d -p- "$WORK/in.mbx" 127.0.0.1
touch "$WORK/done"; wait "$watcher"
expect_eq "fetch with -d status" 0 "$rc"
expect_eq "old and new messages" 3 "$(separators "$WORK/in.mbx")"
expect_eq "LF mailbox stays LF" 0 "$(grep -c $'\r' "$WORK/in.mbx")"
expect_eq "deleted on the server with -d" 0 "$(on_server)"
expect_eq "password in no argument list" "" "$(cat "$WORK/seen" 2>/dev/null)"

# 4. A password given in the arguments is blanked there at once (checked
# while pop3 waits on a server that never greets).
ip netns add "$NS-stall" && ip netns exec "$NS-stall" ip link set lo up
ip netns exec "$NS-stall" /usr/bin/python3 -c '
import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 110)); s.listen(1)
open("'"$WORK"'/stall.ready", "w").close()
c, _ = s.accept()
open("'"$WORK"'/stall.accepted", "w").close()
time.sleep(60)' &
stall_pid=$!
wait_for 60 test -e "$WORK/stall.ready" || bad "no silent server"
(cd "$WORK/run" && VEK_NET_TIMEOUT=2 exec ip netns exec "$NS-stall" "$P" -utest -d "-p$PW" "$WORK/x.mbx" 127.0.0.1 \
    </dev/null >/dev/null 2>&1) &
pid=$!
# Connected: the arguments were read long before.
wait_for 60 test -e "$WORK/stall.accepted" || bad "pop3 never connected"
expect_eq "argument password blanked" "-utest -d -p$(printf "%${#PW}s" | tr ' ' x)" \
  "$(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -d' ' -f2-4)"
wait "$pid"
expect_eq "silent server status" 1 "$?"
expect_eq "silent server explained" "pop3: the POP server 127.0.0.1 did not answer within 2 seconds while greeting us." \
  "$(cat "$WORK/run/pop.err")"
expect_eq "no mailbox made for a failed fetch" no "$([ -e "$WORK/x.mbx" ] && echo yes || echo no)"

# 5. No server at all.
kill "$stall_pid" 2>/dev/null; wait "$stall_pid" 2>/dev/null; stall_pid=
(cd "$WORK/run" && ip netns exec "$NS-stall" "$P" -utest -p- "$WORK/x.mbx" 127.0.0.1 <<<"$PW" >/dev/null 2>&1)
expect_eq "no server status" 3 "$?"
expect_eq "no server explained" "pop3: could not connect to the POP server 127.0.0.1: Connection refused." \
  "$(cat "$WORK/run/pop.err")"
finish
