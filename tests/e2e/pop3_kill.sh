#!/bin/bash
# pop3 -d killed at random moments of a fetch: every message must at every
# moment be on the server or in the mailbox, and a final run brings the rest.
. "$(dirname "$0")/lib/common.sh"
need_shared testkit "the POP3 server (dovecot) script pop3-server"
TK=$SHARED/testkit
P=$E/bin/pop3
NS=vek-pop3k-$$
chmod 755 "$WORK"
SRV=$WORK/pop
cleanup() { "$TK/pop3-server" stop "$SRV" >/dev/null 2>&1; rm -rf "$WORK"; }
trap cleanup EXIT

N=40
filler=$(head -c 150000 /dev/zero | tr '\0' 'x' | fold -w 76)
for i in $(seq 1 "$N"); do
  { printf 'From: k@x.test\nSubject: kill %d\nMessage-Id: <k%d@x.test>\n\n' "$i" "$i"
    printf '%s\n' "$filler"; } >"$WORK/m"
  "$TK/pop3-server" add "$SRV" test "$WORK/m"
done
"$TK/pop3-server" start "$SRV" --netns "$NS" --user test:pw >/dev/null || { echo "FAIL: no POP3 server"; exit 1; }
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
  have=$(ids "$WORK/in.mbx" "$SRV"/mail/test/Maildir/{new,cur}/*)
  expect_eq "nothing lost after a kill at ${delay}s" "$all" "$have"
done

# A kill inside an append leaves the dot-lock of a dead process; it counts as
# stale once it is five minutes old, so age it instead of waiting.
[ -e "$WORK/in.mbx.lock" ] && touch -d '10 minutes ago' "$WORK/in.mbx.lock"
(cd "$WORK/run" && ip netns exec "$NS" "$P" -utest -d -p- "$WORK/in.mbx" 127.0.0.1 <<<pw >/dev/null 2>&1)
expect_eq "final run status" 0 "$?"
expect_eq "every message in the mailbox" "$all" "$(ids "$WORK/in.mbx")"
expect_eq "server emptied" 0 "$(find "$SRV/mail/test/Maildir/new" "$SRV/mail/test/Maildir/cur" -type f | wc -l)"
finish
