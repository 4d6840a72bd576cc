#!/bin/bash
# pop3 over TLS against dovecot in a private network namespace, with an
# authority and certificates made here: pop3s:// on 995 and pop3:// (STLS)
# on 110, SCRAM-SHA-256, PLAIN and USER/PASS inside TLS; and the refusals,
# each ending with nothing fetched and the password never sent: a
# certificate nobody trusts, a wrong host name, a wrong fingerprint, STLS
# stripped, refused or followed by an injected line, TLS to a plain port
# and plain to a TLS port.
. "$(dirname "$0")/lib/common.sh"
command -v dovecot >/dev/null || skip "dovecot is not installed"
command -v certtool >/dev/null || skip "certtool (gnutls-bin) is not installed"
P=$E/bin/pop3
. "$LIB/servers.sh"
netns_up pop3tls
PW=Pw-$$-tls-secret
SRV=$WORK/srv
CA=$WORK/ca
dovecot_pid=
at_exit dovecot_tls_stop
bash "$LIB/tls_ca.sh" "$CA" || { echo "FAIL: no certificates"; exit 1; }

. "$LIB/dovecot_tls.sh"
dovecot_tls_start "$SRV" "$CA" "$NS" test "$PW" || exit 1
add() { dovecot_tls_add "$SRV" test; n=$dovecot_n; }
n=0
mkdir -p "$WORK/run"
# fetch MAILBOX ARGS...: pop3 -d in the namespace, the password on stdin.
fetch() {
  local box=$1; shift
  rm -f "$WORK/run/pop.err"
  (cd "$WORK/run" && printf '%s\n' "$PW" | VEK_NET_TIMEOUT=${TIMEOUT:-20} ip netns exec "$NS" "$P" "$@" \
      -utest -d -p- "$box" "$SERVER" >/dev/null 2>&1)
  rc=$?
  err=$(cat "$WORK/run/pop.err" 2>/dev/null)
}
ids() { grep -ah '^Message-Id:' "$@" 2>/dev/null | tr -d '\r' | sort; }
last_method() { grep -o 'Login: user=<test>, method=[A-Z0-9-]*' "$SRV/log/dovecot.log" | tail -1 | sed 's/.*method=//'; }

# 1. The forms and the logins.
while read -r label server opts method; do
  add
  SERVER=$server
  [ "$opts" = - ] && opts=
  # shellcheck disable=SC2086
  fetch "$WORK/$label.mbx" --trust-file "$CA/ca.pem" $opts
  expect_eq "$label: status ($err)" 0 "$rc"
  expect_eq "$label: the message" "Message-Id: <t$n@x.test>" "$(ids "$WORK/$label.mbx")"
  expect_eq "$label: login method" "$method" "$(last_method)"
done <<T
pop3s pop3s://127.0.0.1 - SCRAM-SHA-256
stls pop3://test@localhost - SCRAM-SHA-256
plain pop3s://test@localhost:995 --auth=plain PLAIN
user pop3://127.0.0.1 --auth=user PLAIN
T
expect_eq "deleted on the server" 0 "$(dovecot_tls_count "$SRV" test)"
add
SERVER=pop3s://127.0.0.1
good_pin=$(cat "$CA/good.sha256")
fetch "$WORK/pin.mbx" --fingerprint "$good_pin"
expect_eq "pinned certificate: status ($err)" 0 "$rc"

# 2. Refusals: nothing fetched, the message still on the server.
add
refused() {  # LABEL WANT-IN-ERR
  expect_eq "$1: status" 1 "$([ "$rc" -ne 0 ] && echo 1 || echo 0)"
  case $err in *"$2"*) ok ;; *) bad "$1: error says '$2': $err" ;; esac
  expect_eq "$1: nothing fetched" no "$([ -s "$WORK/refused.mbx" ] && echo yes || echo no)"
}
SERVER=pop3s://127.0.0.1; fetch "$WORK/refused.mbx"
refused "no trust file" "certificate is not trusted"
SERVER=pop3s://127.0.0.2; fetch "$WORK/refused.mbx" --trust-file "$CA/ca.pem"
refused "wrong host" "host name does not match"
SERVER=pop3://127.0.0.2; fetch "$WORK/refused.mbx" --trust-file "$CA/ca.pem"
refused "wrong host after STLS" "host name does not match"
SERVER=pop3s://127.0.0.1; fetch "$WORK/refused.mbx" --fingerprint "sha256:$(printf '00%.0s' $(seq 32))"
refused "wrong fingerprint" "fingerprint does not match"
start=$(date +%s)
SERVER=pop3://127.0.0.1:995; TIMEOUT=3 fetch "$WORK/refused.mbx" --trust-file "$CA/ca.pem"
refused "plain to the TLS port" "did not answer within 3 seconds"
expect_eq "plain to the TLS port ends in time" yes "$([ $(($(date +%s) - start)) -le 10 ] && echo yes || echo no)"
expect_eq "a message left on the server" 1 "$(dovecot_tls_count "$SRV" test)"

# The misbehaving servers beside dovecot, on port 1110: the password must
# never reach them.
for mode in nostls refuse inject; do
  rm -f "$WORK/fake.log"
  serve "$WORK/fake.log.ready" "$WORK/fake.out" /usr/bin/python3 "$LIB/pop3_fake.py" "$mode" "$WORK/fake.log" 1110
  SERVER=pop3://test@127.0.0.1:1110; fetch "$WORK/refused.mbx" --trust-file "$CA/ca.pem"
  case $mode in
    nostls) refused "STLS stripped" "does not offer STLS" ;;
    refuse) refused "STLS refused" "refused to start TLS" ;;
    inject) expect_eq "injection after STLS: status" 1 "$([ "$rc" -ne 0 ] && echo 1 || echo 0)" ;;
  esac
  expect_eq "$mode: password never sent" 0 "$(grep -c -a -F -e "$PW" -e PASS -e AUTH "$WORK/fake.log" 2>/dev/null || true)"
  stop_server
done
# TLS to a plain port: the handshake fails at once.
serve "$WORK/fake.log.ready" "$WORK/fake.out" /usr/bin/python3 "$LIB/pop3_fake.py" nostls "$WORK/fake.log" 1110
start=$(date +%s)
SERVER=pop3s://127.0.0.1:1110; TIMEOUT=5 fetch "$WORK/refused.mbx" --trust-file "$CA/ca.pem"
refused "TLS to a plain port" "no secure connection"
expect_eq "TLS to a plain port ends in time" yes "$([ $(($(date +%s) - start)) -le 10 ] && echo yes || echo no)"
finish
