#!/bin/bash
# pop3 into a Maildir mailbox against a real POP3 server (dovecot): each
# message becomes one file in new/, unquoted and without a From_ line, tmp/
# is left empty, python's mailbox module reads the Maildir, and -k fetches
# nothing twice.
. "$(dirname "$0")/lib/common.sh"
need_shared testkit "the POP3 server (dovecot) script pop3-server"
TK=$SHARED/testkit
P=$E/bin/pop3
NS=vek-pop3md-$$
PW=Pw-$$-maildir
chmod 755 "$WORK"  # dovecot's own users must reach the server directory
SRV=$WORK/pop
cleanup() {
  "$TK/pop3-server" stop "$SRV" >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

. "$LIB/dovecot.sh"
dovecot_two_messages
mkdir -p "$WORK/run"
fetch() {
  rm -f "$WORK/run/pop.err"
  (cd "$WORK/run" && printf '%s\n' "$PW" | VEK_NET_TIMEOUT=20 ip netns exec "$NS" "$P" "$@" \
      >"$WORK/out" 2>"$WORK/err")
  rc=$?
}
MD=$WORK/Maildir
mkdir -p "$MD/cur" "$MD/new" "$MD/tmp"

# 1. -k: both messages, each a file of its own in new/, the server keeps them.
fetch -utest -k --uidl-dir "$WORK/run" -p- "$MD" 127.0.0.1
expect_eq "fetch status" 0 "$rc"
expect_eq "two files in new/" 2 "$(find "$MD/new" -type f | wc -l)"
expect_eq "tmp/ left empty" 0 "$(find "$MD/tmp" -type f | wc -l)"
expect_eq "still on the server with -k" 2 "$(on_server)"
f1=$(grep -l '^Subject: one' "$MD"/new/*)
expect_file "message one as the server has it: no From_ line, nothing quoted" "$WORK/m1" "$f1"
expect_eq "message file is private" 600 "$(stat -c %a "$f1")"
expect_eq "name is time.unique.host" 1 \
  "$(basename "$f1" | grep -cE '^[0-9]+\.M[0-9]{6}P[0-9]+Q[0-9]+R[0-9a-f]{16}\.[^/:]+$')"

# 2. -k again: nothing is fetched twice.
fetch -utest -k --uidl-dir "$WORK/run" -p- "$MD/" 127.0.0.1
expect_eq "second fetch status" 0 "$rc"
expect_eq "still two files" 2 "$(find "$MD/new" -type f | wc -l)"

# 3. -d: the server's copies go once the files are in place.
rm -f "$MD"/new/*
fetch -utest -d -p- "$MD" 127.0.0.1
expect_eq "fetch with -d status" 0 "$rc"
expect_eq "deleted on the server with -d" 0 "$(on_server)"
if python3 - "$MD" "$WORK/m1" "$WORK/m2" <<'PY'; then ok; else bad "python reads the Maildir"; fi
import mailbox, sys
box = mailbox.Maildir(sys.argv[1], factory=None, create=False)
got = sorted(m.as_bytes() for m in box)
want = sorted(open(p, "rb").read() for p in sys.argv[2:])
if got != want or any(m.get_subdir() != "new" for m in box):
    print("FAIL: python read", got); sys.exit(1)
PY
finish
