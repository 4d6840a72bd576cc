#!/bin/bash
# Answering and passing on mail with the installed vekprog against the SMTP
# test server (lib/smtp_store.py) and the POP3 test server
# (lib/pop3_store.py) in a private network namespace:
#   1. Reply to a message with Reply-To: autocopy, quoting, In-Reply-To.
#   2. Group reply: the own address, an `alternatives` entry and a duplicate
#      left out of the envelope and the Cc header.
#   3. Forward without editing: the forwarded headers weeded.
#   4. Bounce: Resent headers on top, Sender dropped, the body byte for
#      byte, no working file left.
#   5. `z`: the fetched message listed, the password in no command line, a
#      wrong password shows the framed error; the timed fetch once an
#      interval, not once a key.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"

. "$LIB/servers.sh"
SRV=$WORK/srv
POP=$WORK/pop
netns_up reply
smtp_store "$SRV"
mkdir -p "$POP/mail/tester/Maildir/new"
pop3_store "$POP" tester:Pw-s3cret
pop_pid=$server_pid  # its command line holds the password

printf '#!/bin/sh\nexit 0\n' >"$WORK/editor"
chmod +x "$WORK/editor"
cat >>"$H/vek.rc" <<EOF
popserver = 127.0.0.1
fullname = Tess Tester
userlevel = 1
autocopy = ON
alternatives = me@alt.test
editor = $WORK/editor
EOF
cat >"$WORK/in.mbox" <<'EOF'
From joe@x.test Mon Nov  1 10:00:00 1993
Return-Path: <joe@x.test>
Received: by x.test; Mon, 1 Nov 93 10:00:00 +0000
From: Joe Smith <joe@x.test>
Reply-To: list@x.test
Sender: owner@x.test
To: tester@example.org, Ann <ann@y.test>
Cc: me@alt.test, ann@y.test, bob@z.test (Bob)
Subject: Lunch
Message-Id: <1@x.test>
Date: Mon, 1 Nov 93 10:00:00 +0000

Hello there.
  Indented line.

EOF

start() { ui_start_in_ns "${MBOX:-$WORK/in.mbox}" "$@"; }
stored() { ls "$SRV"/*.env 2>/dev/null | wc -l; }
last() { ls "$SRV"/*.env 2>/dev/null | sort | tail -1 | sed 's/\.env$//'; }
# The stored message without its Date line (checked elsewhere).
message_of() { tr -d '\r' <"$1" | grep -Ev '^(Date|Message-ID): '; }
HEAD='From: Tess Tester <tester@example.org>'
MAILER='X-Mailer: VEK [version IBM-PC v2.1 PL63]'

# 1. Reply: to the Reply-To address, the message quoted without its headers.
start
ui_keys r
ui_send_as_is
expect_eq "reply: stored" 1 "$(stored)"
expect_eq "reply: envelope" "HELO example.org
FROM tester@example.org
TO list@x.test" "$(cat "$(last).env")"
expect_eq "reply: message" "$HEAD
To: list@x.test
Subject: Re: Lunch
In-Reply-To: <1@x.test>; from \"Joe Smith\" at Nov 1, 93 10:00 am
References: <1@x.test>
$MAILER

> 
> Hello there.
>   Indented line.
> " "$(message_of "$(last).eml")"

# 2. Group reply: the user's own addresses and the repeat left out.
ui_keys g
ui_send_as_is
expect_eq "group reply: envelope" "HELO example.org
FROM tester@example.org
TO list@x.test
TO ann@y.test
TO bob@z.test" "$(cat "$(last).env")"
grep -q '^Cc: ann@y.test,' "$(last).eml" || bad "group reply: Cc header: $(grep -A1 '^Cc' "$(last).eml")"

# 3. Forward without editing: the trail headers weeded, Sender kept.
ui_keys f
ui_wait "Edit outgoing message"
ui_keys n
ui_wait "Send the message to:"
ui_type "fwd@w.test"
ui_keys Enter
ui_send_as_is
expect_eq "forward: message" "$HEAD
To: fwd@w.test
Subject: Lunch (fwd)
$MAILER

Forwarded message:
From: Joe Smith <joe@x.test>
Reply-To: list@x.test
Sender: owner@x.test
To: tester@example.org, Ann <ann@y.test>
Cc: me@alt.test, ann@y.test, bob@z.test (Bob)
Subject: Lunch
Message-Id: <1@x.test>
Date: Mon, 1 Nov 93 10:00:00 +0000

Hello there.
  Indented line." "$(tr -d '\r' <"$(last).eml" | sed '1{/^Date: /d};/^Message-ID: /d')"

# ... and with editing: the message quoted under the same line.
ui_keys f
ui_wait "Edit outgoing message"
ui_keys y
ui_wait "Send the message to:"
ui_type "fwd@w.test"
ui_keys Enter
ui_send_as_is
expect_eq "forward edited: body" "Forwarded message:
> From: Joe Smith <joe@x.test>" "$(tr -d '\r' <"$(last).eml" | sed '1,/^$/d' | head -2)"

# The return address of the current message, on the last line.
ui_keys %
ui_wait "^ +list@x.test$"

# 4. Bounce: the message as it came, under the Resent headers.
ui_keys b
ui_wait "Send the message to:"
ui_type "again@w.test"
ui_keys Enter
ui_wait "remail this message"
ui_keys y
ui_wait "Mail sent/queued!"
expect_eq "bounce: envelope" "HELO example.org
FROM tester@example.org
TO again@w.test" "$(cat "$(last).env")"
tr -d '\r' <"$(last).eml" >"$WORK/bounced"
expect_eq "bounce: resent headers" "Resent-From: Tess Tester <tester@example.org>
Resent-To: again@w.test" "$(head -2 "$WORK/bounced")"
grep -Eq '^Resent-Date: [A-Z][a-z]{2}, [0-9]+ [A-Z][a-z]{2} [0-9]{4} ' "$WORK/bounced" ||
  bad "bounce: no Resent-Date"
grep -Eq '^Resent-Message-ID: <[0-9]{14}\.[0-9a-f]{16}@example\.org>$' "$WORK/bounced" ||
  bad "bounce: no Resent-Message-ID"
sed -n '2,$p' "$WORK/in.mbox" | grep -v '^Sender:' >"$WORK/want"
tail -n +5 "$WORK/bounced" >"$WORK/got"
expect_file "bounce: the message unchanged but Sender" "$WORK/want" "$WORK/got"
expect_eq "bounce: no working file left" "" "$(find "$WORK/tmp" -name 'snd*')"
# Cancelled: nothing sent.
n=$(stored)
ui_keys b
ui_wait "Send the message to:"
ui_type "never@w.test"
ui_keys Enter
ui_wait "remail this message"
ui_keys n
ui_wait "Bounce of message cancelled."
expect_eq "bounce cancelled: nothing sent" "$n" "$(stored)"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null

# A hostile Reply-To reaches no shell: the address goes out as it is.
cat >"$WORK/hostile.mbox" <<'EOF'
From joe@x.test Mon Nov  1 10:00:00 1993
From: joe@x.test
Reply-To: `touch${IFS}pwned`$HOME|x@y.test
Subject: Trap

body
EOF
MBOX=$WORK/hostile.mbox start
ui_keys r
ui_send_as_is
expect_eq "hostile reply-to: envelope" 'HELO example.org
FROM tester@example.org
TO `touch${IFS}pwned`$HOME|x@y.test' "$(cat "$(last).env")"
expect_eq "hostile reply-to: nothing run" "" "$(find "$WORK" -name 'pwned*')"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null

# The timed fetch: once at the start, then not again while keys come (each
# key puts it off), and again once the interval passed with no key (the
# `timeout` setting ends the wait for one).
printf '#!/bin/sh\necho "$1" >>%s/fetches\n' "$WORK" >"$WORK/countfetch"
chmod +x "$WORK/countfetch"
sig=$(printf 'pw' | python3 -c 'import sys; print("".join(chr(158-ord(c)) for c in sys.stdin.read()))')
cp "$H/vek.rc" "$WORK/vek.rc.saved"
printf 'poptime = 1\ntimeout = 10\npopsignature = %s\npopcommand = %s %%p\n' "$sig" "$WORK/countfetch" >>"$H/vek.rc"
start
expect_eq "timed: a fetch at the start, the password on input only" "-" "$(cat "$WORK/fetches")"
# Keys closer together than the interval (poptime, a second), over more
# than one: the pause between them is what is tested, not a wait.
for _ in 1 2 3 4 5 6; do ui_keys j; sleep 0.3; done
expect_eq "timed: keys put it off" 1 "$(wc -l <"$WORK/fetches")"
# The wait for a key ends every 10 seconds; the first end may fall just
# inside the 10 seconds a key put the fetch off by, the second never does.
wait_for 60 eval '[ "$(wc -l <"$WORK/fetches")" -ge 2 ]'
expect_eq "timed: again after the interval" 2 "$(wc -l <"$WORK/fetches")"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null
cp "$WORK/vek.rc.saved" "$H/vek.rc"

# 5. z: a wrong password shows the framed error; the right one fetches.
printf 'From: pop@x.test\nSubject: Fetched by POP\n\nbody\n' \
  >"$POP/mail/tester/Maildir/new/1.eml"
start
ui_keys z
ui_wait "^Password:"
ui_type "wrong"
ui_keys Enter
ui_wait "Pop returned the following error message"
ui_wait "Press any key to return to VEK from pop:"
ui_keys Enter
ui_wait '^Command:'
expect_eq "wrong password: nothing fetched" 1 "$(ls "$POP/mail/tester/Maildir/new" | wc -l)"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null
start
ui_keys z
ui_wait "^Password:"
ui_type "Pw-s3cret"
ui_keys Enter
# While pop3 runs no command line but the test server's holds the password.
for _ in $(seq 50); do
  hit=$(grep -l "s3cre[t]" /proc/[0-9]*/cmdline 2>/dev/null | grep -v "^/proc/$pop_pid/" |
    while read -r f; do tr "\\0" " " <"$f" | grep -qv "_store\.py" && echo "$f"; done | head -1)
  [ -n "$hit" ] && { bad "password in a command line: $(tr "\\0" " " <$hit)"; break; }
  sleep 0.02
done
ui_wait "Fetched by POP"
expect_eq "fetched: gone from the server" 0 "$(ls "$POP/mail/tester/Maildir/new" | wc -l)"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null
# A fetch program that fails without an error file is a failure too.
printf 'popcommand = /bin/false %%p\n' >>"$H/vek.rc"
start
ui_keys z
ui_wait "^Password:"
ui_type "Pw-s3cret"
ui_keys Enter
ui_wait "Pop returned status code 1."
ui_wait "Press any key to return to VEK from pop:"
ui_keys Enter
ui_wait '^Command:'
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null
finish
