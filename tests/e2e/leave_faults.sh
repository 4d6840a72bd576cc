#!/bin/bash
# No mail lost when leaving the incoming mailbox goes wrong: (1) a deliverer
# appends 100 messages under the mailbox locks while vekprog quits and
# rewrites it; (2) the disk fills up at each write of leaving and saving (a
# small tmpfs; needs root); (3) vekprog is killed during the rewrite.  Every
# message must afterwards be somewhere (the mailbox, the "received" folder
# or the rescue file), and the deliverer's each once; after a kill, every
# message must be in the mailbox itself once vekprog has started again.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
DELIVER=$LIB/deliver
PRIV=$WORK/tmp/vek-$(id -u)

# make_mbox FILE COUNT [BODY_LINES]: messages <orig-K@test>, odd ones read,
# even ones new (they get a Status line: leaving rewrites from message 2 on).
make_mbox() {
  python3 - "$@" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
lines = int(sys.argv[3]) if len(sys.argv) > 3 else 3
with open(path, "w") as f:
    for k in range(1, n + 1):
        f.write(f"From orig{k}@test.org Tue Nov  3 10:03:00 2026\n"
                f"From: Sender {k} <orig{k}@test.org>\nSubject: original {k}\n"
                f"Message-Id: <orig-{k}@test>\n" + ("Status: RO\n" if k % 2 else "") +
                "\n" + "".join(f"line {i} of message {k}\n" for i in range(lines)) +
                "From here on a body line\n\n")
PY
}
# ids FILE...: the Message-Ids python's mailbox finds, one a line, sorted
# (python also splits at the unquoted "From " body lines of the original:
# those pieces carry no Message-Id).
ids() {
  python3 - "$@" <<'PY'
import mailbox, os, sys
out = []
for p in sys.argv[1:]:
    if os.path.exists(p):
        out += [m["Message-Id"] for m in mailbox.mbox(p) if m["Message-Id"]]
print("\n".join(sorted(out)))
PY
}
vekprog_pid() {  # the vekprog whose HOME is ours
  local p
  for p in $(pgrep -x vekprog); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "HOME=$H" && { echo "$p"; return; }
  done
}

# --- (1) a deliverer appending while the mailbox is rewritten -----------------
# vekprog is started on the mailbox again and again, each time quitting with
# Q (every start finds new messages, so every quit rewrites), until the
# deliverer is done.
restart() {  # as ui_start, on the mailbox as it is
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  (cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
    MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester)
  ui_wait '^Command:'
}
make_mbox "$WORK/big.mbox" 3000
cp "$WORK/big.mbox" "$H/inbox"
"$DELIVER" "$H/inbox" -n 100 -i 0.04 --tag storm >"$WORK/delivered" 2>&1 &
deliverer=$!
rounds=0
while kill -0 "$deliverer" 2>/dev/null; do
  restart
  for i in $(seq 400); do  # new mail cancels a quit: again until it gets through
    "$TUI" keys "$UI_NAME" Q
    sleep 0.05
    [ "$("$TUI" status "$UI_NAME")" = running ] || break
  done
  expect_eq "deliverer: vekprog quit" 0 "$("$TUI" wait-exit "$UI_NAME" 10)"
  rounds=$((rounds + 1))
done
wait "$deliverer"
echo "deliverer: $rounds rewrites while it delivered"
expect_eq "deliverer: all delivered" 100 "$(cat "$WORK/delivered")"
ids "$H/inbox" >"$WORK/got-ids"
{ for k in $(seq 3000); do echo "<orig-$k@test>"; done
  for k in $(seq 100); do echo "<storm-$k@deliver.test>"; done; } | sort >"$WORK/want-ids"
expect_file "deliverer: every message once" "$WORK/want-ids" "$WORK/got-ids"

# --- (2) a disk that fills up ----------------------------------------------------
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=2m tmpfs "$WORK/home" 2>/dev/null; then
  make_home "$H"
  printf 'tmpdir = %s/tmp/\nsortby = mailbox\nalwaysstore = ON\nuserlevel = 1\n' "$H" >>"$H/vek.rc"
  mkdir -p "$H/tmp"
  PRIV=$H/tmp/vek-$(id -u)
  make_mbox "$WORK/mid.mbox" 100 20  # about 120 KB; 50 read (stored), 50 kept
  for k in $(seq 100); do echo "<orig-$k@test>"; done | sort >"$WORK/want-ids"
  for free_kb in 0 8 40 80 160 400; do
    rm -f "$H/filler" "$H/folders/received" "$H/folders/saved" "$H/emergncy.mbx"
    rm -rf "$PRIV"
    ui_start "$WORK/mid.mbox"
    avail=$(df -k --output=avail "$H" | tail -1)
    fill=$((avail - free_kb))
    [ "$fill" -gt 0 ] && head -c "$((fill * 1024))" /dev/zero >"$H/filler" 2>/dev/null
    # Saving: all or nothing.
    ui_keys C
    ui_type "=saved"
    ui_keys Enter
    if ui_row 22 | grep -q "^Copy message to:"; then ui_keys Escape; fi
    saved=$(ids "$H/folders/saved" | wc -l)
    [ -s "$H/folders/saved" ] && [ "$saved" -eq 0 ] && bad "free $free_kb KB: a partial save"
    ui_keys Q
    if [ "$("$TUI" status "$UI_NAME")" = running ]; then  # a failure kept it open
      echo "free $free_kb KB: $(ui_row 24 | sed 's/^ *//')"
      ui_keys X
      "$TUI" wait-exit "$UI_NAME" 5 >/dev/null || ui_screen
    fi
    ids "$H/inbox" "$H/folders/received" "$H/emergncy.mbx" | sort -u >"$WORK/got-ids"
    expect_file "free $free_kb KB: no message lost" "$WORK/want-ids" "$WORK/got-ids"
    n_recv=$(ids "$H/folders/received" | wc -l)
    if [ -s "$H/folders/received" ] && [ "$n_recv" -ne 50 ]; then bad "free $free_kb KB: received holds $n_recv"; else ok; fi
    if ids "$H/inbox" | cmp -s - "$WORK/want-ids"; then
      expect_file "free $free_kb KB: an intact mailbox is the old one" "$WORK/mid.mbox" "$H/inbox"
    fi
  done
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  wait_for 30 umount "$WORK/home" 2>/dev/null || bad "the small disk stays busy"
  H=$WORK/home
  make_home "$H"
  printf 'tmpdir = %s/tmp/\nsortby = mailbox\n' "$WORK" >>"$H/vek.rc"
  PRIV=$WORK/tmp/vek-$(id -u)
else
  echo "SKIP (part): the full-disk cases need root and tmpfs"
fi

# --- (3) killed during the rewrite -----------------------------------------------
# The kill comes a little after the rewrite's temporary file appears: while it
# is written, or while the mailbox's tail is overwritten from it.  The next
# start finishes an interrupted copy; then the mailbox alone must hold every
# message.
make_mbox "$WORK/huge.mbox" 10000 40
for k in $(seq 10000); do echo "<orig-$k@test>"; done >"$WORK/want-ids"
caught=0
for delay in 0.005 0.04 0.1; do
  ui_start "$WORK/huge.mbox"
  pid=$(vekprog_pid)
  rm -f "$WORK/killer.ready"
  python3 - "$PRIV" "$pid" "$delay" "$WORK/killer.ready" <<'PY' &
import glob, os, signal, sys, time
priv, pid, delay, ready = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
end = time.time() + 10
open(ready, "w").close()
while not glob.glob(priv + "/snd*") and time.time() < end:
    time.sleep(0.0002)
time.sleep(delay)
try:
    os.kill(pid, signal.SIGKILL)
except ProcessLookupError:
    pass  # it finished first
PY
  killer=$!
  wait_for 60 test -e "$WORK/killer.ready" || bad "the killer did not start"
  "$TUI" keys "$UI_NAME" Q
  wait "$killer"
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  if cmp -s "$WORK/huge.mbox" "$H/inbox"; then :; else caught=$((caught + 1)); fi
  # What a kill leaves that would stop the next start: the mailbox's copy,
  # and the dot-lock when the kill came before the copy over the mailbox
  # (after it, the start that finishes the copy removes its writer's lock).
  rm -f "$PRIV"/mb*
  ls "$PRIV"/*.journal >/dev/null 2>&1 || rm -f "$H/inbox.lock"
  restart
  "$TUI" keys "$UI_NAME" X
  "$TUI" wait-exit "$UI_NAME" 10 >/dev/null
  # (the Message-Id lines, quicker than parsing 20 MB twice; python's count
  # of the same mailbox must agree)
  grep -o '^Message-Id: <orig-[0-9]*@test>' "$H/inbox" | cut -c13- |
    sort | comm -3 - <(sort "$WORK/want-ids") >"$WORK/lost"
  expect_eq "killed ${delay}s into the rewrite: every message in the mailbox once" "" \
    "$(head -3 "$WORK/lost")"
  expect_eq "killed ${delay}s into the rewrite: python counts them all" 10000 \
    "$(ids "$H/inbox" | wc -l)"
  expect_eq "killed ${delay}s: no journal left" "" "$(ls "$PRIV" | grep journal)"
  rm -f "$PRIV"/snd*  # left by a kill before the copy began, the mailbox untouched
done
echo "killed with the mailbox changed in $caught of 3 runs"
finish
