#!/bin/bash
# No mail lost when leaving the incoming mailbox goes wrong: (1) a deliverer
# appends 100 messages under the mailbox locks while vekprog quits and
# rewrites it; (2) the disk fills up at each write of leaving and saving (a
# small tmpfs; needs root); (3) vekprog is killed during the rewrite.  Every
# message must afterwards be somewhere (the mailbox, the "received" folder,
# or the temporary file the rewrite made), and the deliverer's each once.
[ -d "${SHARED:-${SRC:-.}/../shared}/testkit" ] || { echo "SKIP: ../shared (testkit) is absent"; exit 77; }
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
DELIVER=$SHARED/testkit/deliver
PRIV=$WORK/tmp/vek-$(id -u)

# make_mbox FILE COUNT [BODY_LINES]: messages <orig-K@test>, odd ones read.
make_mbox() {
  python3 - "$@" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
lines = int(sys.argv[3]) if len(sys.argv) > 3 else 3
with open(path, "w") as f:
    for k in range(1, n + 1):
        f.write(f"From orig{k}@test.org Tue Nov  3 10:03:00 2026\n"
                f"From: Sender {k} <orig{k}@test.org>\nSubject: original {k}\n"
                f"Message-Id: <orig-{k}@test>\n" + ("Status: RO\n" if k % 2 else "Status: O\n") +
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
make_mbox "$WORK/big.mbox" 3000
ui_start "$WORK/big.mbox"
"$DELIVER" "$H/inbox" -n 100 -i 0.01 --tag storm >"$WORK/delivered" 2>&1 &
deliverer=$!
for i in $(seq 200); do  # Q until it gets through; new mail cancels it meanwhile
  ui_keys Q
  [ "$("$TUI" status "$UI_NAME")" = running ] || break
done
expect_eq "deliverer: vekprog quit" 0 "$("$TUI" wait-exit "$UI_NAME" 10)"
wait "$deliverer"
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
  for free_kb in 0 8 40 80 120 160 200 260 400; do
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
    ids "$H/inbox" "$H/folders/received" "$H/emergncy.mbx" $(ls "$PRIV"/snd* 2>/dev/null) |
      sort -u >"$WORK/got-ids"
    expect_file "free $free_kb KB: no message lost" "$WORK/want-ids" "$WORK/got-ids"
    n_recv=$(ids "$H/folders/received" | wc -l)
    if [ -s "$H/folders/received" ] && [ "$n_recv" -ne 50 ]; then bad "free $free_kb KB: received holds $n_recv"; else ok; fi
    if ids "$H/inbox" | cmp -s - "$WORK/want-ids"; then
      expect_file "free $free_kb KB: an intact mailbox is the old one" "$WORK/mid.mbox" "$H/inbox"
    fi
  done
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  umount "$WORK/home"
  H=$WORK/home
  make_home "$H"
  printf 'tmpdir = %s/tmp/\nsortby = mailbox\n' "$WORK" >>"$H/vek.rc"
  PRIV=$WORK/tmp/vek-$(id -u)
else
  echo "SKIP (part): the full-disk cases need root and tmpfs"
fi

# --- (3) killed during the rewrite -----------------------------------------------
make_mbox "$WORK/huge.mbox" 20000 8
for k in $(seq 20000); do echo "<orig-$k@test>"; done >"$WORK/want-ids"
for delay in 0.05 0.2 0.4 0.7 1.0; do
  ui_start "$WORK/huge.mbox"
  pid=$(vekprog_pid)
  ui_keys Q
  sleep "$delay"
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  ids "$H/inbox" $(ls "$PRIV"/snd* 2>/dev/null) | sort -u | comm -13 - <(sort "$WORK/want-ids") >"$WORK/lost"
  expect_eq "killed after ${delay}s: nothing lost" "" "$(head -3 "$WORK/lost")"
  rm -f "$PRIV"/snd* "$PRIV"/mb*
done
finish
