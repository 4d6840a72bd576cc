#!/bin/bash
# pop3 -d killed at random moments of a fetch from a POP3 server
# (lib/pop3_store.py): every message must at every moment be on the server
# or in the mailbox, and a final run brings the rest.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/pop3
NS=vek-pop3k-$$
SRV=$WORK/pop
MD=$SRV/mail/test/Maildir
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  ip netns del "$NS" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

N=40
mkdir -p "$MD/new" "$MD/cur"
filler=$(head -c 150000 /dev/zero | tr '\0' 'x' | fold -w 76)
for i in $(seq 1 "$N"); do
  { printf 'From: k@x.test\nSubject: kill %d\nMessage-Id: <k%d@x.test>\n\n' "$i" "$i"
    printf '%s\n' "$filler"; } >"$MD/new/$(printf '%03d' "$i").test"
done
ip netns add "$NS" && ip netns exec "$NS" ip link set lo up || { echo "FAIL: no namespace"; exit 1; }
ip netns exec "$NS" /usr/bin/python3 "$LIB/pop3_store.py" "$SRV" test:pw >"$WORK/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -e "$SRV/.ready" ] && break; sleep 0.05; done
[ -e "$SRV/.ready" ] || { echo "FAIL: no POP3 server"; cat "$WORK/server.log"; exit 1; }
mkdir -p "$WORK/run"
ids() { grep -ah '^Message-Id:' "$@" 2>/dev/null | tr -d '\r' | sort -u; }
all=$(for i in $(seq 1 "$N"); do echo "Message-Id: <k$i@x.test>"; done | sort)

for delay in 0.05 0.2 0.4 0.7; do
  (cd "$WORK/run" && exec ip netns exec "$NS" "$P" -utest -d -p- "$WORK/in.mbx" 127.0.0.1 <<<pw >/dev/null 2>&1) &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  sleep 0.2  # the server notices the hang-up
  have=$(ids "$WORK/in.mbx" "$MD"/{new,cur}/*)
  expect_eq "nothing lost after a kill at ${delay}s" "$all" "$have"
done

# A kill inside an append leaves the dot-lock of a dead process; it counts as
# stale once it is five minutes old, so age it instead of waiting.
[ -e "$WORK/in.mbx.lock" ] && touch -d '10 minutes ago' "$WORK/in.mbx.lock"
(cd "$WORK/run" && ip netns exec "$NS" "$P" -utest -d -p- "$WORK/in.mbx" 127.0.0.1 <<<pw >/dev/null 2>&1)
expect_eq "final run status" 0 "$?"
expect_eq "every message in the mailbox" "$all" "$(ids "$WORK/in.mbx")"
expect_eq "server emptied" 0 "$(find "$MD/new" "$MD/cur" -type f | wc -l)"
finish
