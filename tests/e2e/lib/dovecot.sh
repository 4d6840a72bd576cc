# Shared by the tests of pop3 against dovecot (the testkit's pop3-server):
# two sample messages for the user "test" with the password $PW, the server
# in $SRV started in the namespace $NS.  Source it after lib/common.sh with
# TK, SRV, NS and PW set.
dovecot_two_messages() {
  printf 'Return-Path: <ann@x.test>\nFrom: Ann <ann@x.test>\nSubject: one\nMessage-Id: <one@x.test>\n\nFrom the start of a line\n.leading dot\nlast\n' >"$WORK/m1"
  printf 'From: bob@y.test\nSubject: two\nMessage-Id: <two@y.test>\n\nworld\n' >"$WORK/m2"
  "$TK/pop3-server" add "$SRV" test "$WORK/m1"
  "$TK/pop3-server" add "$SRV" test "$WORK/m2"
  "$TK/pop3-server" start "$SRV" --netns "$NS" --user "test:$PW" >/dev/null || { echo "FAIL: no POP3 server"; exit 1; }
}
# The messages still on the server.
on_server() { find "$SRV/mail/test/Maildir/new" "$SRV/mail/test/Maildir/cur" -type f | wc -l; }
