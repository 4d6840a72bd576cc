#!/bin/bash
# postout against a real SMTP server (aiosmtpd, lib/smtp_store.py) in a
# private network namespace: the stored message, the envelope, recipient
# lists and quoting, a refused recipient, a missing recipient file, and the
# failures before the dialogue.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/postout
. "$LIB/servers.sh"
SRV=$WORK/srv
netns_up po-smtp
smtp_store "$SRV"

# post ARGS...: runs postout in the namespace from $WORK/run; status in $rc.
mkdir -p "$WORK/run"
post() {
  rm -f "$WORK/run/postout.err"
  (cd "$WORK/run" && ip netns exec "$NS" "$P" "$@" </dev/null >"$WORK/out" 2>"$WORK/err")
  rc=$?
}
last() { ls "$SRV"/*.env 2>/dev/null | sort | tail -1 | sed 's/\.env$//'; }

# 1. The stored message is the file with CR LF line ends: lines that begin
# with a dot (one alone, too) come through, 8-bit bytes unchanged.
printf 'From: joe@pc1.test\nSubject: dots\n\n.\n..two\n.x\nmid . dot\n\xe9t\xe9\nlast\n' >"$WORK/m1"
post "$WORK/m1" 127.0.0.1 joe@pc1.test ann@x.test bob@y.test
expect_eq "plain delivery status" 0 "$rc"
sed 's/$/\r/' "$WORK/m1" >"$WORK/want"
expect_file "stored message equals the file" "$WORK/want" "$(last).eml"
expect_eq "envelope from arguments" "HELO pc1.test
FROM joe@pc1.test
TO ann@x.test
TO bob@y.test" "$(cat "$(last).env")"
expect_eq "To lines on stderr" "To: ann@x.test
To: bob@y.test" "$(grep '^To: ' "$WORK/err")"
expect_eq "no error file on success" no "$([ -e "$WORK/run/postout.err" ] && echo yes || echo no)"

# 2. A recipient-list file with a quoted local part holding a blank, a sender
# without '@' (qualified with the gateway), a folder separator line left out.
printf 'Subject: list\n\nbefore\n\001\001\nafter\n' >"$WORK/m2"
printf '"ann"\r\n"Jo Smith"@y.test\n\nbob@z.test\n' >"$WORK/run/recipts.\$\$\$"
post "$WORK/m2" 127.0.0.1 joe '-recipts.$$$' ignored@x.test
expect_eq "list delivery status" 0 "$rc"
expect_eq "envelope from the list file" 'HELO joe
FROM joe@127.0.0.1
TO ann@127.0.0.1
TO "Jo\\ Smith"@y.test
TO bob@z.test' "$(cat "$(last).env")"
expect_eq "unquoted names on stderr" "To: ann
To: Jo Smith@y.test
To: bob@z.test" "$(grep '^To: ' "$WORK/err")"
printf 'Subject: list\r\n\r\nbefore\r\nafter\r\n' >"$WORK/want"
expect_file "separator line left out" "$WORK/want" "$(last).eml"

# 3. A refused recipient: status 1 and the server's line in the error file.
n=$(ls "$SRV"/*.env | wc -l)
post "$WORK/m1" 127.0.0.1 joe@pc1.test ann@x.test reject-me@x.test
expect_eq "refused recipient status" 1 "$rc"
printf 'Postout: failure during transfer\n\n\nERROR EXIT 1\n\n550 5.1.1 <reject-me@x.test>: no such user\n\n' >"$WORK/want"
expect_file "refused recipient error file" "$WORK/want" "$WORK/run/postout.err"
expect_eq "nothing stored after a refusal" "$n" "$(ls "$SRV"/*.env | wc -l)"

# 4. A recipient-list file that does not exist, noticed after connecting.
post "$WORK/m1" 127.0.0.1 joe@pc1.test -no-such-file
expect_eq "missing list status" 1 "$rc"
printf 'Postout: failure during transfer\n\n\nERROR EXIT 1\n\nCannot open file of recipient names\n' >"$WORK/want"
expect_file "missing list error file" "$WORK/want" "$WORK/run/postout.err"

# 5. Failures before the dialogue.
post "$WORK/none" 127.0.0.1 joe ann
expect_eq "missing message status" 2 "$rc"
printf "Postout: could not open the file '%s'\nThat you wanted to send.\n\n\nERROR EXIT 2\n\n\n554 mail file unreadable\n\n" "$WORK/none" >"$WORK/want"
expect_file "missing message error file" "$WORK/want" "$WORK/run/postout.err"

mkdir -p "$WORK/adir"
post "$WORK/adir" 127.0.0.1 joe ann
expect_eq "directory as message status" 2 "$rc"

usage='501 usage: postout <file> <gateway> <fromuser> <touser_list>
Version 1.0'
printf 'Postout: usage error \n\n\nERROR EXIT 4\n\n%s\n\n' "$usage" >"$WORK/want"
for args in "" "$WORK/m1" "$WORK/m1 127.0.0.1" "$WORK/m1 127.0.0.1 joe"; do
  # shellcheck disable=SC2086
  post $args
  expect_eq "usage status ($args)" 4 "$rc"
  expect_file "usage error file ($args)" "$WORK/want" "$WORK/run/postout.err"
  expect_eq "usage text on stderr ($args)" "$usage" "$(cat "$WORK/err")"
done

post "$WORK/m1" no-such-host.invalid joe ann
expect_eq "unknown host status" 3 "$rc"
printf 'Postout: could not connect to host no-such-host.invalid\n\n\nERROR EXIT 3\n\nFailed to connect\n\n' >"$WORK/want"
expect_file "unknown host error file" "$WORK/want" "$WORK/run/postout.err"
expect_eq "unknown host on stderr" 1 "$(grep -c '^550 ' "$WORK/err")"

# 6. No error file can be written (a directory holds its name; root ignores
# permissions): the text goes to the screen instead.
mkdir -p "$WORK/ro/postout.err"
(cd "$WORK/ro" && ip netns exec "$NS" "$P" "$WORK/none" 127.0.0.1 joe ann </dev/null >/dev/null 2>"$WORK/err")
expect_eq "unwritable error file status" 2 "$?"
expect_eq "error text on stderr" "ERROR EXIT 2" "$(grep -o 'ERROR EXIT 2' "$WORK/err")"
expect_eq "press return prompt" 1 "$(grep -c 'Press Return to continue: ' "$WORK/err")"
finish
