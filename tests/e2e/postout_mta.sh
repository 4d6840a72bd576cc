#!/bin/bash
# postout through a real MTA (exim) that delivers into an mbox: the message
# arrives once, as one folder message, with its headers and body intact.
. "$(dirname "$0")/lib/common.sh"
need_shared testkit "the MTA (exim) script mta-server"
TK=$SHARED/testkit
P=$E/bin/postout
NS=vek-po-mta-$$
chmod 755 "$WORK"  # exim delivers as its own user
MTA=$WORK/mta
cleanup() { "$TK/mta-server" stop "$MTA" >/dev/null 2>&1; rm -rf "$WORK"; }
trap cleanup EXIT
"$TK/mta-server" start "$MTA" --netns "$NS" >/dev/null || { echo "FAIL: no MTA"; exit 1; }

printf 'From: Joe <joe@pc1.test>\nTo: ann@mta.test\nSubject: through the MTA\nMessage-Id: <mta-1@pc1.test>\n\nfirst line\n.dot line\nFrom the middle of the body\nlast line\n' >"$WORK/m"
mkdir -p "$WORK/run"
(cd "$WORK/run" && VEK_NET_TIMEOUT=20 ip netns exec "$NS" "$P" "$WORK/m" 127.0.0.1 joe@pc1.test ann@mta.test \
    </dev/null >/dev/null 2>"$WORK/err")
expect_eq "status" 0 "$?"
box=$MTA/mail/mbox
wait_for 60 grep -q '^last line' "$box" 2>/dev/null

# Separator lines in the folder reader's shape: seven or eight words, the
# sixth a time.
seps=$(awk '/^From / && (NF == 7 || NF == 8) && $6 ~ /^[0-9][0-9]?:/ { n++ } END { print n + 0 }' "$box")
expect_eq "one folder message" 1 "$seps"
expect_eq "envelope sender on the From_ line" "From joe@pc1.test" "$(head -1 "$box" | cut -d' ' -f1-2)"
for h in "From: Joe <joe@pc1.test>" "To: ann@mta.test" "Subject: through the MTA" \
         "Message-Id: <mta-1@pc1.test>" "Envelope-to: ann@mta.test"; do
  expect_eq "header $h" 1 "$(grep -cxF "$h" "$box")"
done
sed -n '/^$/,$p' "$box" | sed '1d' >"$WORK/body"
printf 'first line\n.dot line\n>From the middle of the body\nlast line\n\n' >"$WORK/want"
expect_file "body as sent (the MTA quotes its From line)" "$WORK/want" "$WORK/body"
finish
