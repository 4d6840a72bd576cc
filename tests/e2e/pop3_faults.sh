#!/bin/bash
# pop3 against a scripted POP3 peer (a small python server in a private
# network namespace) that misbehaves as no real server does: it drips its
# greeting, sends an endless status line, and, after one good message,
# drips the next, sends it as one endless line, or repeats its lines without
# end.  Every run must end in bounded time with "pop.err" and a failing
# status, keep the good message, and neither store nor delete the bad one.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/pop3
NS=vek-pop3f-$$
ip netns add "$NS" && ip netns exec "$NS" ip link set lo up || { echo "FAIL: no namespace"; exit 1; }
server_pid=
stop_server() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  server_pid=
}
cleanup() { stop_server; ip netns del "$NS" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

cat >"$WORK/peer.py" <<'PY'
import socket, sys, time
mode, log = sys.argv[1], sys.argv[2]
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 110)); s.listen(5)
open(log + ".ready", "w").close()
GOOD = "From: ann@x.test\r\nSubject: good\r\n\r\nkept\r\n..dot\r\n.\r\n"
def drip(c, text, pause):
    while True:
        for b in text.encode():
            c.sendall(bytes([b])); time.sleep(pause)
def serve(c):
    f = c.makefile("rb")
    out = open(log, "ab")
    say = lambda t: c.sendall(t.encode())
    if mode == "drip-greeting": drip(c, "+OK slow", 0.05)
    if mode == "endless-status":
        while True: say("+OK " + "x" * 65536)
    say("+OK ready\r\n")
    for line in f:
        out.write(line); out.flush()
        cmd = line.split()
        if cmd[0] == b"STAT": say("+OK 2 100\r\n")
        elif cmd[0] == b"RETR" and cmd[1] == b"1": say("+OK\r\n" + GOOD)
        elif cmd[0] == b"RETR":
            say("+OK\r\nFrom: bad@x.test\r\nSubject: bad\r\n\r\n")
            if mode == "drip-body": drip(c, "dripping\r\n", 0.05)
            if mode == "endless-line":
                while True: say("x" * 65536)
            if mode == "repeat-lines":
                while True: say("again\r\n" * 10); time.sleep(0.01)
        elif cmd[0] == b"QUIT": say("+OK bye\r\n"); break
        else: say("+OK\r\n")
while True:
    c, _ = s.accept()
    try:
        serve(c)
    except OSError:
        pass  # the client went away mid-answer
    c.close()
PY

peer() {
  stop_server
  rm -f "$WORK/log" "$WORK/log.ready"
  ip netns exec "$NS" /usr/bin/python3 "$WORK/peer.py" "$1" "$WORK/log" &
  server_pid=$!
  for _ in $(seq 50); do [ -e "$WORK/log.ready" ] && return 0; sleep 0.1; done
  echo "FAIL: peer $1 did not start"; exit 1
}
mkdir -p "$WORK/run"
B=$WORK/in.mbx
S='pop3: the POP server 127.0.0.1'
stored=" 1 of 2 messages were stored in $B; those not stored are still on the server."
while IFS='|' read -r mode want; do
  peer "$mode"
  rm -f "$B" "$WORK/run/pop.err"
  start=$(date +%s)
  (cd "$WORK/run" && VEK_NET_TIMEOUT=2 ip netns exec "$NS" "$P" -utest -d -p- "$B" 127.0.0.1 \
      <<<pw >/dev/null 2>&1)
  rc=$?
  took=$(($(date +%s) - start))
  expect_eq "$mode: status" 1 "$rc"
  expect_eq "$mode: ends in bounded time" yes "$([ "$took" -lt 15 ] && echo yes || echo no)"
  expect_eq "$mode: pop.err" "$want" "$(cat "$WORK/run/pop.err" 2>/dev/null)"
  case $mode in
    *greeting|*status)
      expect_eq "$mode: no mailbox" no "$([ -e "$B" ] && echo yes || echo no)" ;;
    *)
      expect_eq "$mode: the good message only, whole" "$(printf 'From: ann@x.test\nSubject: good\n\nkept\n.dot\n\n')" \
        "$(tr -d '\r' <"$B" | sed 1d)"
      expect_eq "$mode: only the stored message deleted" "DELE 1" "$(tr -d '\r' <"$WORK/log" | grep DELE)" ;;
  esac
done <<EOF2
drip-greeting|$S did not answer within 2 seconds while greeting us.
endless-status|$S sent a line longer than 4096 bytes while greeting us.
drip-body|$S did not answer within 2 seconds while sending message 2.$stored
endless-line|$S sent a line longer than 4194304 bytes while sending message 2.$stored
repeat-lines|$S did not answer within 2 seconds while sending message 2.$stored
EOF2
expect_eq "no scratch file left beside the mailbox" "in.mbx run" "$(ls -A "$WORK" | grep -v -e peer.py -e '^log' | xargs)"
finish
