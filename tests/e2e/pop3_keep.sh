#!/bin/bash
# pop3 -k, mail left on the server (lib/pop3_store.py): the second fetch
# brings only the new message, the ids live in a private file, a server
# without UIDL is refused, and runs killed at random moments neither lose a
# message nor fetch one twice.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/pop3
. "$LIB/servers.sh"
SRV=$WORK/pop
MD=$SRV/mail/test/Maildir
start_server() { pop3_store "$SRV" test:pw "$@"; }  # [VAR=VALUE...]
mkdir -p "$MD/new" "$MD/cur" "$WORK/run" "$WORK/home"
add() {  # N [FILLER]
  { printf 'From: k@x.test\nSubject: keep %d\nMessage-Id: <k%d@x.test>\n\n' "$1" "$1"
    printf '%s\n' "${2:-body $1}"; } >"$MD/new/$(printf '%03d' "$1").test"
}
netns_up pop3keep
fetch() {  # MAILBOX
  rm -f "$WORK/run/pop.err"
  (cd "$WORK/run" && exec ip netns exec "$NS" "$P" -k --uidl-dir "$WORK/home" -utest -d -p- "$1" 127.0.0.1 <<<pw >/dev/null 2>&1)
  rc=$?
}
ids() { grep -ah '^Message-Id:' "$@" 2>/dev/null | tr -d '\r' | sort; }

# 1. Two messages, then one more: the second fetch brings only the new one,
# and -d deletes nothing while mail is kept.
add 1; add 2
start_server
fetch "$WORK/a.mbx"
expect_eq "first fetch status" 0 "$rc"
expect_eq "first fetch" "$(printf 'Message-Id: <k1@x.test>\nMessage-Id: <k2@x.test>')" "$(ids "$WORK/a.mbx")"
expect_eq "kept on the server" 2 "$(ls "$MD/new" | wc -l)"
add 3
fetch "$WORK/a.mbx"
expect_eq "second fetch status" 0 "$rc"
expect_eq "only the new one added" "$(printf 'Message-Id: <k1@x.test>\nMessage-Id: <k2@x.test>\nMessage-Id: <k3@x.test>')" "$(ids "$WORK/a.mbx")"
f=$(ls "$WORK/home"/popuidl-* 2>/dev/null)
expect_eq "one id file" 1 "$(printf '%s\n' "$f" | grep -c .)"
expect_eq "id file is private" 600 "$(stat -c %a "$f")"
expect_eq "id file lists the three" "$(printf '+ 001.test\n+ 002.test\n+ 003.test')" "$(cat "$f")"
# A message gone from the server leaves the list too.
rm "$MD/new/001.test"
fetch "$WORK/a.mbx"
expect_eq "nothing new" 3 "$(ids "$WORK/a.mbx" | wc -l)"
expect_eq "ids of deleted messages forgotten" "$(printf '+ 002.test\n+ 003.test')" "$(cat "$f")"

# 2. A server without UIDL: refused with a message, nothing fetched.
stop_server
start_server POP3_STORE_NO_UIDL=1
cp "$WORK/a.mbx" "$WORK/before"
fetch "$WORK/a.mbx"
expect_eq "no UIDL status" 1 "$rc"
grep -q "no UIDL" "$WORK/run/pop.err" && ok || bad "no UIDL explained: $(cat "$WORK/run/pop.err")"
expect_file "no UIDL: mailbox unchanged" "$WORK/before" "$WORK/a.mbx"
stop_server

# 3. Killed at random moments: afterwards every message is in the mailbox
# exactly once.
rm -f "$MD"/new/* "$WORK/home"/popuidl-*
N=40
filler=$(head -c 150000 /dev/zero | tr '\0' 'x' | fold -w 76)
for i in $(seq 1 "$N"); do add "$i" "$filler"; done
start_server
all=$(for i in $(seq 1 "$N"); do echo "Message-Id: <k$i@x.test>"; done | sort)
for delay in 0.05 0.2 0.4 0.7 1.0; do
  (cd "$WORK/run" && exec ip netns exec "$NS" "$P" -k --uidl-dir "$WORK/home" -utest -p- "$WORK/k.mbx" 127.0.0.1 <<<pw >/dev/null 2>&1) &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -e "$WORK/k.mbx.lock" ] && touch -d '10 minutes ago' "$WORK/k.mbx.lock"
  dups=$(ids "$WORK/k.mbx" | uniq -d)
  expect_eq "no message twice after a kill at ${delay}s" "" "$dups"
done
fetch "$WORK/k.mbx"
expect_eq "final run status" 0 "$rc"
expect_eq "every message exactly once" "$all" "$(ids "$WORK/k.mbx")"
expect_eq "all still on the server" "$N" "$(ls "$MD/new" | wc -l)"
finish
