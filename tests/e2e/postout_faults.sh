#!/bin/bash
# postout against a scripted SMTP peer (lib/smtp_peer.py in a private network
# namespace) for what the real server never does: a multi-line
# greeting, a refusal followed by the client's QUIT, a server that stalls,
# drips, babbles endless lines, one that hangs up after accepting the message
# and one that hangs up before.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/postout
. "$LIB/servers.sh"
netns_up po-faults
mkdir -p "$WORK/run"
post() {
  rm -f "$WORK/run/postout.err"
  (cd "$WORK/run" && VEK_NET_TIMEOUT=${TIMEOUT:-20} ip netns exec "$NS" "$P" "$@" \
      </dev/null >"$WORK/out" 2>"$WORK/err")
  rc=$?
}
printf 'Subject: t\n\nbody\n' >"$WORK/m"

peer smtp multiline
post "$WORK/m" 127.0.0.1 joe@pc1 ann@x
expect_eq "multi-line greeting status" 0 "$rc"
expect_eq "multi-line greeting transcript" "$(printf 'EHLO pc1\r\nMAIL FROM:<joe@pc1>\r\nRCPT TO:<ann@x>\r\nDATA\r\nSubject: t\r\n\r\nbody\r\n.\r\nQUIT\r\n')" "$(cat "$WORK/log")"

peer smtp normal
post "$WORK/m" 127.0.0.1 joe@pc1 ann@x reject@x bob@x
expect_eq "refusal status" 1 "$rc"
expect_eq "QUIT after a refusal" "$(printf 'EHLO pc1\r\nMAIL FROM:<joe@pc1>\r\nRCPT TO:<ann@x>\r\nRCPT TO:<reject@x>\r\nQUIT\r\n')" "$(cat "$WORK/log")"
expect_eq "refusal line in the error file" "550 5.1.1 no such user here" "$(sed -n 6p "$WORK/run/postout.err")"

# A recipient list is used whole: a line of 264 characters is one recipient,
# and a list past the limits (300 names) sends nothing and fails.
long=$(printf '%0262d@x' 0)
printf '%s\n' "$long" >"$WORK/run/long"
peer smtp normal
post "$WORK/m" 127.0.0.1 joe@pc1 -long
expect_eq "long recipient line status" 0 "$rc"
expect_eq "long recipient line is one RCPT" "RCPT TO:<$long>" "$(grep -a RCPT "$WORK/log" | tr -d '\r')"
seq -f 'r%g@x' 300 >"$WORK/run/many"
peer smtp normal
post "$WORK/m" 127.0.0.1 joe@pc1 -many
expect_eq "300 recipients status" 1 "$rc"
expect_eq "300 recipients: nothing sent" "" "$(grep -a -E 'RCPT|DATA' "$WORK/log")"
expect_eq "300 recipients explained" "Too many recipients in many: at most 255 names and 8192 bytes of names" \
  "$(sed -n 6p "$WORK/run/postout.err")"

peer smtp drop-after-accept
post "$WORK/m" 127.0.0.1 joe@pc1 ann@x
expect_eq "hang-up after acceptance is delivery" 0 "$rc"
expect_eq "no error file after acceptance" no "$([ -e "$WORK/run/postout.err" ] && echo yes || echo no)"

peer smtp drop-before-accept
post "$WORK/m" 127.0.0.1 joe@pc1 ann@x
expect_eq "hang-up before acceptance status" 1 "$rc"
printf 'Postout: failure during transfer\n\n\nERROR EXIT 1\n\n451 Receive timeout\n\n' >"$WORK/want"
expect_file "hang-up before acceptance error file" "$WORK/want" "$WORK/run/postout.err"

peer smtp stall
start=$(date +%s)
TIMEOUT=1 post "$WORK/m" 127.0.0.1 joe@pc1 ann@x
expect_eq "stalled server status" 1 "$rc"
expect_file "stalled server error file" "$WORK/want" "$WORK/run/postout.err"
expect_eq "stalled server ends by the time-out" yes "$([ $(($(date +%s) - start)) -lt 10 ] && echo yes || echo no)"

# Servers that never finish a reply: each reply must be complete within the
# limit and fit the size caps, so every one ends in bounded time, and a
# message whose acceptance never came counts as not sent.
printf 'Postout: failure during transfer\n\n\nERROR EXIT 1\n\n451 Reply from the server too long\n\n' >"$WORK/too-long"
for c in "drip-greeting want" "endless-line too-long" "endless-continuation too-long" "drip-final want"; do
  set -- $c
  peer smtp "$1"
  start=$(date +%s)
  TIMEOUT=2 post "$WORK/m" 127.0.0.1 joe@pc1 ann@x
  expect_eq "$1 status" 1 "$rc"
  expect_file "$1 error file" "$WORK/$2" "$WORK/run/postout.err"
  expect_eq "$1 ends in bounded time" yes "$([ $(($(date +%s) - start)) -lt 10 ] && echo yes || echo no)"
done

stop_server
post "$WORK/m" 127.0.0.1 joe@pc1 ann@x
expect_eq "no server status" 3 "$rc"
expect_eq "no server on stderr" "550 Connection refused" "$(cat "$WORK/err")"
finish
