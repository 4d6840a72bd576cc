#!/bin/bash
# postout over TLS against a real submission server (aiosmtpd,
# lib/smtp_tls_store.py: implicit TLS on 465, STARTTLS on 587, both
# requiring a login) with a certificate authority made here, in a private
# network namespace: messages and envelopes stored exactly over both forms,
# PLAIN, LOGIN and XOAUTH2 logins, a pinned certificate; then the refusals,
# each ending non-zero in bounded time with nothing stored and no login
# attempted: an untrusted, wrong-host or expired certificate, a wrong pin, a
# server that hides STARTTLS, one that injects a line after its go-ahead,
# TLS to a plain port, plain to a TLS port, and a refused password.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/postout
command -v certtool >/dev/null || skip "certtool (gnutls-bin) is not installed"
/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || skip "python3-aiosmtpd is not installed"
. "$LIB/servers.sh"
netns_up po-tls
SRV=$WORK/srv
PASSWORD='s3cret pw'
tls_pid=
bash "$LIB/tls_ca.sh" "$WORK/ca" || { echo "FAIL: no certificates"; exit 1; }
CA=$WORK/ca

# server CERT: (re)starts the submission server with CA's CERT.pem.
server() {
  [ -z "$tls_pid" ] || stop_server "$tls_pid"
  serve "$SRV/.ready" "$WORK/server.log" /usr/bin/python3 "$LIB/smtp_tls_store.py" "$SRV" \
    "$CA/$1.pem" "$CA/$1.key"
  tls_pid=$server_pid
}

# post SECRET ARGS...: runs postout in the namespace from $WORK/run with
# SECRET on its standard input; status in $rc, seconds taken in $took.
mkdir -p "$WORK/run"
post() {
  local secret=$1
  shift
  rm -f "$WORK/run/postout.err"
  local start=$(date +%s)
  (cd "$WORK/run" && printf '%s\n' "$secret" | VEK_NET_TIMEOUT=${TIMEOUT:-10} \
    ip netns exec "$NS" "$P" "$@" >"$WORK/out" 2>"$WORK/err")
  rc=$?
  took=$(($(date +%s) - start))
}
last() { ls "$SRV"/*.env 2>/dev/null | sort | tail -1 | sed 's/\.env$//'; }
stored() { ls "$SRV"/*.env 2>/dev/null | wc -l; }
err_text() { cat "$WORK/run/postout.err" 2>/dev/null; }

# A message with dot lines and 8-bit bytes (BODY=8BITMIME) comes through
# byte for byte, with CR LF line ends.
printf 'From: joe@pc1.test\nSubject: tls\n\n.\n..two\n\xe9t\xe9\nlast\n' >"$WORK/m"
sed 's/$/\r/' "$WORK/m" >"$WORK/want"

server good
T=(--trust-file "$CA/ca.pem")
for form in "smtps://joe@localhost" "smtp://joe@localhost" "smtps://joe@127.0.0.1:465"; do
  post "$PASSWORD" -p- "${T[@]}" "$WORK/m" "$form" joe@pc1.test ann@x.test bob@y.test
  expect_eq "$form: status" 0 "$rc"
  expect_file "$form: stored message" "$WORK/want" "$(last).eml"
  expect_eq "$form: envelope and login" "HELO pc1.test
FROM joe@pc1.test
TO ann@x.test
TO bob@y.test
AUTH PLAIN joe" "$(cat "$(last).env")"
done

post "$PASSWORD" -p- "${T[@]}" --auth login "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
expect_eq "--auth login: status" 0 "$rc"
expect_eq "--auth login: used" "AUTH LOGIN joe" "$(tail -1 "$(last).env")"

post tok-123 -p- "${T[@]}" --auth xoauth2 "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
expect_eq "XOAUTH2: status" 0 "$rc"
expect_eq "XOAUTH2: used" "AUTH XOAUTH2 joe" "$(tail -1 "$(last).env")"

# A pinned certificate needs no authority and no name: the pin alone.
post "$PASSWORD" -p- --fingerprint "$(cat "$CA/good.sha256")" "$WORK/m" smtps://joe@127.0.0.1 \
  joe@pc1.test ann@x.test
expect_eq "pinned certificate: status" 0 "$rc"

# refused NAME STATUS WANT: the run just made failed with STATUS, quickly,
# with WANT in its error file, nothing stored, no login tried and no secret
# anywhere in what it wrote.
refused() {
  expect_eq "$1: status" "$2" "$rc"
  expect_eq "$1: bounded time" yes "$([ "$took" -lt 8 ] && echo yes || echo no)"
  if grep -qF -- "$3" "$WORK/run/postout.err" 2>/dev/null; then ok; else
    bad "$1: error file lacks '$3'"; err_text | head -12
  fi
  expect_eq "$1: nothing stored" "$before" "$(stored)"
  expect_eq "$1: no login tried" "$logins" "$(cat "$SRV/auth.log" 2>/dev/null)"
  if grep -qaF -e "$PASSWORD" -e tok-123 "$WORK/run/postout.err" "$WORK/out" "$WORK/err"; then
    bad "$1: the secret was written out"
  else ok; fi
}
snapshot() { before=$(stored) logins=$(cat "$SRV/auth.log" 2>/dev/null); }

snapshot
post "$PASSWORD" -p- "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
refused "authority not in the system store" 3 "certificate is not trusted"
post "$PASSWORD" -p- --fingerprint "sha256:$(printf '%064d' 0)" "$WORK/m" smtps://joe@localhost \
  joe@pc1.test ann@x.test
refused "wrong fingerprint" 3 "fingerprint does not match"
post "$PASSWORD" -p- "${T[@]}" "$WORK/m" smtps://joe@localhost:25 joe@pc1.test ann@x.test
refused "TLS to a plain port" 3 "TLS with localhost:25 failed"
TIMEOUT=3 post "" "$WORK/m" smtp+insecure://localhost:465 joe@pc1.test ann@x.test
refused "plain to a TLS port" 1 "write smtps://localhost:465"
TIMEOUT=3 post "$PASSWORD" -p- "${T[@]}" "$WORK/m" smtp://joe@localhost:465 joe@pc1.test ann@x.test
refused "STARTTLS form to a TLS port" 1 "write smtps://localhost:465"
post "wrong pw" -p- "${T[@]}" "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
logins="$logins${logins:+
}PLAIN joe refused"
refused "wrong password" 1 "The server refused the login joe (PLAIN)"
grep -qaF "wrong pw" "$WORK/run/postout.err" && bad "wrong password: written out" || ok
post "tok-bad" -p- "${T[@]}" --auth xoauth2 "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
logins="$logins
XOAUTH2 joe refused"
refused "refused token" 1 "The server refused the login joe (XOAUTH2)"

server wronghost
snapshot
post "$PASSWORD" -p- "${T[@]}" "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
refused "wrong host name" 3 "host name does not match"
post "$PASSWORD" -p- "${T[@]}" "$WORK/m" smtp://joe@localhost joe@pc1.test ann@x.test
refused "wrong host name after STARTTLS" 3 "host name does not match"
server expired
post "$PASSWORD" -p- "${T[@]}" "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
refused "expired certificate" 3 "certificate has expired"
server untrusted
post "$PASSWORD" -p- "${T[@]}" "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
refused "certificate from another authority" 3 "certificate is not trusted"

# Scripted peers (lib/smtp_peer.py) on 2587 for what a real server never
# does: STARTTLS left out of its answer (a stripping attacker), and a line
# injected right after the go-ahead.  Their transcript shows what postout said in the clear.
for mode in strip inject; do
  peer smtp "$mode" 2587
  post "$PASSWORD" -p- "${T[@]}" "$WORK/m" smtp://joe@localhost:2587 joe@pc1.test ann@x.test
  if [ $mode = strip ]; then
    refused "STARTTLS not offered" 3 "does not offer STARTTLS; nothing was sent"
    expect_eq "STARTTLS not offered: said in the clear" "$(printf 'EHLO pc1.test\r\nQUIT\r\n')" \
      "$(cat "$WORK/log")"
  else
    refused "line injected after the go-ahead" 3 "plain text before the TLS handshake"
    expect_eq "injection: said in the clear" "$(printf 'EHLO pc1.test\r\nSTARTTLS\r\n')" \
      "$(cat "$WORK/log")"
  fi
done

# Option mistakes are usage errors, before any connection.
post "" "${T[@]}" "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
expect_eq "login without -p-: status" 4 "$rc"
post "$PASSWORD" -p- "$WORK/m" smtp+insecure://joe@localhost joe@pc1.test ann@x.test
expect_eq "login over plain SMTP: status" 4 "$rc"
post "$PASSWORD" -p- --auth cram-md5 "$WORK/m" smtps://joe@localhost joe@pc1.test ann@x.test
expect_eq "unknown --auth: status" 4 "$rc"
post "" --fingerprint sha256:12 "$WORK/m" smtps://localhost joe@pc1.test ann@x.test
expect_eq "malformed fingerprint: status" 4 "$rc"
finish
