#!/bin/bash
# pop3 -d killed at random moments of a fetch from a POP3 server
# (lib/pop3_store.py): every message must at every moment be on the server
# or in the mailbox, and a final run brings the rest.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/pop3
. "$LIB/servers.sh"
SRV=$WORK/pop
MD=$SRV/mail/test/Maildir

N=40
mkdir -p "$MD/new" "$MD/cur"
filler=$(head -c 150000 /dev/zero | tr '\0' 'x' | fold -w 76)
for i in $(seq 1 "$N"); do
  { printf 'From: k@x.test\nSubject: kill %d\nMessage-Id: <k%d@x.test>\n\n' "$i" "$i"
    printf '%s\n' "$filler"; } >"$MD/new/$(printf '%03d' "$i").test"
done
netns_up pop3k
pop3_store "$SRV" test:pw
mkdir -p "$WORK/run"
ids() { grep -ah '^Message-Id:' "$@" 2>/dev/null | tr -d '\r' | sort -u; }
all=$(for i in $(seq 1 "$N"); do echo "Message-Id: <k$i@x.test>"; done | sort)

for delay in 0.05 0.2 0.4 0.7; do
  (cd "$WORK/run" && exec ip netns exec "$NS" "$P" -utest -d -p- "$WORK/in.mbx" 127.0.0.1 <<<pw >/dev/null 2>&1) &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # Until the server notices the hang-up, a message may be on its way.
  every_id() { [ "$(ids "$WORK/in.mbx" "$MD"/{new,cur}/*)" = "$all" ]; }
  wait_for 30 every_id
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
