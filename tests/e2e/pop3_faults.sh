#!/bin/bash
# pop3 against a scripted POP3 peer (lib/pop3_peer.py in a private network
# namespace) that misbehaves as no real server does: it drips its
# greeting, sends an endless status line, and, after one good message,
# drips the next, sends it as one endless line, or repeats its lines without
# end.  Every run must end in bounded time with "pop.err" and a failing
# status, keep the good message, and neither store nor delete the bad one.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/pop3
. "$LIB/servers.sh"
netns_up pop3f
mkdir -p "$WORK/run"
B=$WORK/in.mbx
S='pop3: the POP server 127.0.0.1'
stored=" 1 of 2 messages were stored in $B; those not stored are still on the server."
while IFS='|' read -r mode want; do
  peer pop3 "$mode"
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
expect_eq "no scratch file left beside the mailbox" "in.mbx run" "$(ls -A "$WORK" | grep -v -e '^peer.log' -e '^log' | xargs)"
finish
