#!/bin/bash
# vekprog with a provider that wants TLS and a login: `z` over pop3s:// with
# the password from passwordcommand; a wrong password typed at the set-up
# screen is forgotten, so the next `z` asks again; a reply sent from the
# index to smtpserver = smtps://USER@HOST through postout; and while the
# programs run, no process's command line or environment holds the password.
. "$(dirname "$0")/lib/common.sh"
command -v dovecot >/dev/null || skip "dovecot is not installed"
command -v certtool >/dev/null || skip "certtool (gnutls-bin) is not installed"
. "$LIB/ui.sh"
. "$LIB/servers.sh"
netns_up uiprov
PW=Pw-$$-provider-secret
SRV=$WORK/srv
CA=$WORK/ca
. "$LIB/dovecot_tls.sh"
watch_pid=
at_exit '[ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null; dovecot_tls_stop'
bash "$LIB/tls_ca.sh" "$CA" >/dev/null || { echo "FAIL: no certificates"; exit 1; }
dovecot_tls_start "$SRV" "$CA" "$NS" tester "$PW" || exit 1

# The password lives in a file only the command reads; its path is all a
# command line shows.
printf '%s\n' "$PW" >"$WORK/secret"
chmod 600 "$WORK/secret"
printf 'popserver = pop3s://tester@localhost\ntlstrustfile = %s\npasswordcommand = cat %s\n' \
  "$CA/ca.pem" "$WORK/secret" >>"$H/vek.rc"
: >"$WORK/in.mbox"
start() { ui_start_in_ns "$WORK/in.mbox" "$@"; }
# Watches every process's command line and environment until unwatch.
printf '%s\n' "$PW" >"$WORK/pattern"  # a pattern file keeps it out of grep's own arguments
watch() {
  rm -f "$WORK/done" "$WORK/seen"
  ( while [ ! -e "$WORK/done" ]; do
      grep -l -a -F -f "$WORK/pattern" /proc/[0-9]*/cmdline /proc/[0-9]*/environ 2>/dev/null \
        >>"$WORK/seen"
    done ) &
  watch_pid=$!
}
unwatch() {
  touch "$WORK/done"
  wait "$watch_pid"
  watch_pid=
  expect_eq "$1: the password in no command line or environment" "" "$(cat "$WORK/seen" 2>/dev/null)"
}

# 1. z over pop3s:// with passwordcommand: the message arrives.
dovecot_tls_add "$SRV" tester
watch
start
ui_keys z
ui_wait "1 new message received"
ui_wait "tls 1"  # the index shows it at once
unwatch "z over pop3s"
grep -q '^Message-Id: <t1@x.test>' "$H/inbox" && ok || bad "fetched into the inbox"
expect_eq "deleted on the server" 0 "$(dovecot_tls_count "$SRV" tester)"
grep -q 'method=SCRAM-SHA-256' "$SRV/log/dovecot.log" && ok || bad "SCRAM-SHA-256 login"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null

# 2. Without passwordcommand: a wrong password is refused and forgotten, so
# the next z asks again; the right one fetches.
sed -i '/^passwordcommand/d' "$H/vek.rc"
dovecot_tls_add "$SRV" tester
start
ui_keys z
ui_wait "^Password:"
ui_type "wrong-one"
ui_keys Enter
ui_wait "refused the login of user tester"
ui_wait "Press any key to return to VEK from pop:"
ui_keys Enter
ui_wait '^Command:'
expect_eq "wrong password: nothing fetched" 1 "$(dovecot_tls_count "$SRV" tester)"
ui_keys z
ui_wait "^Password:"
ui_type "$PW"
ui_keys Enter
ui_wait "new message received"
expect_eq "asked again, then fetched" 0 "$(dovecot_tls_count "$SRV" tester)"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null

# 3. A reply from the index to smtpserver = smtps://USER@HOST with the
# password command: the submission program gets "-p-" and the trust file
# before its own arguments and the password on its standard input alone.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >%s/postout.args\nhead -1 >%s/postout.stdin\n' \
  "$WORK" "$WORK" >"$WORK/bin/postout"
chmod +x "$WORK/bin/postout"
printf '#!/bin/sh\nexit 0\n' >"$WORK/editor"
chmod +x "$WORK/editor"
printf 'smtpserver = smtps://tester@localhost\nsmtpcommand = %s %%F %%h %%u@%%d -%%T\n' \
  "$WORK/bin/postout" >>"$H/vek.rc"
printf 'passwordcommand = cat %s\neditor = %s\nuserlevel = 1\nautocopy = ON\n' "$WORK/secret" \
  "$WORK/editor" >>"$H/vek.rc"
printf 'From ann@x.test Mon Nov  1 10:00:00 1993\nFrom: ann@x.test\nSubject: Lunch\n\nHello.\n' \
  >"$WORK/in.mbox"
watch
start
ui_keys r
ui_send_as_is
unwatch "send"
expect_eq "submission: options first" "-p-
--trust-file
$CA/ca.pem" "$(head -3 "$WORK/postout.args")"
expect_eq "submission: the server" "smtps://tester@localhost" "$(sed -n 5p "$WORK/postout.args")"
expect_eq "submission: the password on standard input" "$PW" "$(cat "$WORK/postout.stdin")"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null

# 4. The same through the real postout to a submission server with implicit
# TLS that wants a login (lib/smtp_tls_store.py: joe, "s3cret pw").
SMTP=$WORK/smtp
serve "$SMTP/.ready" "$WORK/smtp.log" /usr/bin/python3 "$LIB/smtp_tls_store.py" "$SMTP" \
  "$CA/good.pem" "$CA/good.key"
printf 's3cret pw\n' >"$WORK/secret"
printf 's3cret pw\n' >"$WORK/pattern"
sed -i '/^smtpserver\|^smtpcommand/d' "$H/vek.rc"
printf 'smtpserver = smtps://joe@localhost\n' >>"$H/vek.rc"
watch
start
ui_keys r
ui_send_as_is
unwatch "postout over smtps"
env_file=$(ls "$SMTP"/*.env 2>/dev/null | head -1)
expect_eq "postout over smtps: stored with a login" "AUTH PLAIN joe" "$(tail -1 "$env_file" 2>/dev/null)"
grep -q '^Subject: Re: Lunch' "${env_file%.env}.eml" && ok || bad "postout over smtps: the reply stored"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null

# 5. Without passwordcommand the send asks; a refused login (535) forgets
# the password, so the next send asks again.
sed -i '/^passwordcommand/d' "$H/vek.rc"
# reply_with PASSWORD: r, then whatever the composer asks on the cursor's
# row (Subject, Copies, the recall of a kept message) until the send.
reply_with() {
  ui_keys r
  local end=$(($(date +%s) + 20)) text
  while [ "$(date +%s)" -lt "$end" ]; do
    ui_screen | grep -q "^Choose edit message" && break
    text=$(ui_row "$("$TUI" cursor "$UI_NAME" | cut -d' ' -f2)")
    case $text in
      *"Recall last kept message"*) ui_keys y ;;
      Subject:* | "Copies to:"* | *"normal,send with privacy:"*) ui_keys Enter ;;
    esac
    sleep 0.3
  done
  ui_wait "Mailing Action"
  ui_keys s
  ui_wait "^Password for smtps://joe@localhost:"
  ui_type "$1"
  ui_keys Enter
}
start
reply_with "not it"
ui_wait "refused the login joe"
ui_wait "Press any key to return to VEK from postout:"
ui_keys Enter
ui_wait '^Command:'
expect_eq "refused send: nothing more stored" 1 "$(ls "$SMTP"/*.env | wc -l)"
reply_with "s3cret pw"
ui_wait "Mail sent/queued!"
expect_eq "asked again, then sent" 2 "$(ls "$SMTP"/*.env | wc -l)"
ui_keys X
"$TUI" wait-exit "$UI_NAME" >/dev/null
stop_server

# Nothing of the password reached the settings.
if grep -q -F "$PW" "$H/vek.rc"; then bad "password in vek.rc"; else ok; fi
finish
