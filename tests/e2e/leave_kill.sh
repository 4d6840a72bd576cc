#!/bin/bash
# A folder being rewritten in place is never left cut: vekprog quits a large
# generated folder (LEAVE_KILL_MB, 256 MB by default) whose first message
# was deleted, so the whole folder is copied over itself, and is sent SIGKILL,
# SIGHUP or SIGTERM as soon as the folder's first byte changes (and once a
# little later).  After the next start every message must be in the folder
# itself, once, its body intact, as python's mailbox.mbox reads it; the
# start says it finished the copy when there was one to finish.  Then the
# file-size limit: a write past `ulimit -f` fails, the kept messages go to
# emergncy.mbx, vekprog ends normally and the mailbox's lock goes; with no
# rescue file either, the next start puts them back in the mailbox.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
PRIV=$WORK/tmp/vek-$(id -u)
MB=${LEAVE_KILL_MB:-256}
# A sanitizer build is several times slower: a smaller folder gives it as
# long a copy to be killed in.
if grep -qx 'VEK_SANITIZE:BOOL=ON' "${BUILD:-/nonexistent}/CMakeCache.txt" 2>/dev/null; then
  MB=${LEAVE_KILL_MB:-64}
fi
FINISHED="Finished writing back =big after an interruption; no mail lost."
echo "alwaysdelete = ON" >>"$H/vek.rc"  # Q deletes what d marked, without asking

# make_folder FILE COUNT BYTES_EACH FIRST_NEW [PAD]: messages <big-K@test>,
# read (Status: RO) before FIRST_NEW and new from it on (each gets a Status
# line when the folder is left, so the folder grows).  Bodies are long lines
# made from K, so they can be checked.  PAD: a header in the last message
# makes the size a multiple of 1024.
make_folder() {
  python3 - "$@" <<'PY'
import sys
path, n, each, first_new = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
fill = "abcdefghijklmnopqrstuvwxyz0123456789" * 28
out = []
for k in range(1, n + 1):
    lines = max(1, each // 1000)
    out.append(f"From big{k}@test.org Tue Nov  3 10:03:00 2026\n"
               f"From: Sender {k} <big{k}@test.org>\nSubject: big {k}\n"
               f"Message-Id: <big-{k}@test>\n" + ("Status: RO\n" if k < first_new else "") +
               "{pad}\n" + "".join(f"{k:07d} {i:06d} {fill}\n" for i in range(lines)) +
               f"end of {k}\n\n")
text = "".join(out)
pad = ""
if len(sys.argv) > 5:
    short = (-(len(text) - 5 * n + len("X-Pad: \n"))) % 1024
    pad = "X-Pad: " + "p" * short + "\n"
last = len(text) - len(out[-1])
text = text[:last].replace("{pad}", "") + out[-1].replace("{pad}", pad)
with open(path, "w") as f:
    f.write(text)
PY
}
# check_folder FROM TO FILE [FILE...]: every message <big-FROM..TO@test>
# once in the files, its body as written, and no other.
check_folder() {
  python3 - "$@" <<'PY'
import mailbox, os, re, sys
low, n, path, extra = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:]
fill = "abcdefghijklmnopqrstuvwxyz0123456789" * 28
seen, damaged = {}, 0
bodies = {}
for p in [path] + extra:
    if not os.path.exists(p):
        continue
    mb = mailbox.mbox(p)
    for key in mb.iterkeys():
        data = mb.get_bytes(key)
        head, _, body = data.partition(b"\n\n")
        m = re.search(rb"^Message-Id: <big-(\d+)@test>", head, re.M)
        if not m:
            damaged += 1
            continue
        k = int(m.group(1))
        seen[k] = seen.get(k, 0) + 1
        lines = body.rstrip(b"\n").split(b"\n")
        if lines[-1] != f"end of {k}".encode() or any(
                l != f"{k:07d} {i:06d} {fill}".encode() for i, l in enumerate(lines[:-1])):
            damaged += 1
missing = sum(1 for k in range(low, n + 1) if k not in seen)
damaged += sum(1 for k in seen if not low <= k <= n)
twice = sum(1 for c in seen.values() if c > 1)
print(f"messages={len(seen)} missing={missing} twice={twice} damaged={damaged}")
PY
}
vekprog_pid() {  # the vekprog whose HOME is ours
  local p
  for p in $(pgrep -x vekprog); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "HOME=$H" && { echo "$p"; return; }
  done
}
leftovers() { ls "$PRIV" 2>/dev/null | grep -E '^snd|\.journal' | tr '\n' ' '; }

# --- killed during the copy ------------------------------------------------------
N=$((MB * 4))  # messages of about 256 KB
make_folder "$WORK/big.mbox" "$N" 256000 "$((N + 1))"
for run in KILL:0 HUP:0 TERM:0 KILL:0.3; do
  sig=${run%%:*} delay=${run#*:}
  cp "$WORK/big.mbox" "$H/folders/big"
  chmod 600 "$H/folders/big"
  ui_run -f =big
  ui_wait '^Command:' 60
  pid=$(vekprog_pid)
  [ -n "$pid" ] || { bad "SIG$sig: vekprog did not start"; ui_screen; continue; }
  # The kill comes when the folder's first bytes differ from the original's:
  # the copy over the folder has begun.  It reports whether a journal was
  # there to finish.
  rm -f "$WORK/killer.ready"
  python3 - "$H/folders/big" "$WORK/big.mbox" "$pid" "$sig" "$delay" "$PRIV" "$WORK/killer.ready" \
    >"$WORK/killer" <<'PY' &
import glob, os, signal, sys, time
folder, orig, pid, sig, delay, priv, ready = sys.argv[1:8]
with open(orig, "rb") as f:
    want = f.read(65536)
fd = os.open(folder, os.O_RDONLY)
end = time.time() + 120
open(ready, "w").close()
while os.pread(fd, len(want), 0) == want:
    try:
        os.kill(int(pid), 0)
    except ProcessLookupError:
        print("never changed")
        sys.exit()
    if time.time() > end:
        print("never changed")
        sys.exit()
    time.sleep(0.0002)
time.sleep(float(delay))
journal = bool(glob.glob(priv + "/*.journal"))
try:
    os.kill(int(pid), getattr(signal, "SIG" + sig))
    print("journal" if journal else "no journal")
except ProcessLookupError:
    print("finished first")
PY
  killer=$!
  wait_for 60 test -e "$WORK/killer.ready" || bad "SIG$sig: the killer did not start"
  "$TUI" keys "$UI_NAME" d Q
  wait "$killer"
  status=$("$TUI" wait-exit "$UI_NAME" 240)
  echo "SIG$sig ${delay}s after the first change: $(cat "$WORK/killer"), status $status"
  had_journal=no
  ls "$PRIV"/*.journal >/dev/null 2>&1 && had_journal=yes
  # A held hang-up or kill request ends vekprog only after the folder is whole.
  if [ "$sig" != KILL ]; then expect_eq "SIG$sig: nothing left to finish" no "$had_journal"; fi
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  ui_run -f =big
  ui_wait '^Command:' 60
  if [ "$had_journal" = yes ]; then
    ui_wait "$FINISHED" || ui_screen
  fi
  ui_exit
  expect_eq "SIG$sig ${delay}s: every kept message in the folder" \
    "messages=$((N - 1)) missing=0 twice=0 damaged=0" "$(check_folder 2 "$N" "$H/folders/big")"
  expect_eq "SIG$sig ${delay}s: nothing left behind" "" "$(leftovers)"
done
rm -f "$WORK/big.mbox" "$H/folders/big"

# --- the file-size limit ------------------------------------------------------------
# 40 messages of 10 KB, from the 16th on new: the mailbox (and vekprog's
# copy of it) is exactly at the limit, the tail (25 messages) fits under it
# in the temporary file, but the copy over the mailbox, grown by the new
# messages' Status lines, passes it.
limited() {  # vekprog on the incoming mailbox under `ulimit -f` of its size
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  (cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
    MAIL="$H/inbox" USER=tester bash -c 'ulimit -f "$0"; exec "$@"' "$(($(stat -c %s "$WORK/mid.mbox") / 1024))" \
    "$E/bin/vekprog" -u tester)
  ui_wait '^Command:'
}
make_folder "$WORK/mid.mbox" 40 10000 16 pad
cp "$WORK/mid.mbox" "$H/inbox"
chmod 600 "$H/inbox"
limited
ui_keys Q
ui_wait "Couldn't modify folder! \(File too large\) Saved mail in" || ui_screen
expect_eq "file-size limit: vekprog ends normally" 0 "$("$TUI" wait-exit "$UI_NAME")"
expect_eq "file-size limit: the mailbox's lock goes" "" "$(ls "$H"/inbox.lock 2>/dev/null)"
expect_eq "file-size limit: every message in the mailbox or the rescue file" \
  "messages=40 missing=0 twice=0 damaged=0" "$(check_folder 1 40 "$H/inbox" "$H/emergncy.mbx")"
expect_eq "file-size limit: nothing left behind" "" "$(leftovers)"

# No rescue file possible (a directory in its place): the temporary file and
# its journal stay, and the next start, without the limit, finishes the copy.
rm -f "$H/emergncy.mbx"
mkdir "$H/emergncy.mbx"
cp "$WORK/mid.mbox" "$H/inbox"
limited
ui_keys Q
ui_wait "Kept messages are in" || ui_screen
ui_keys Enter
"$TUI" wait-exit "$UI_NAME" >/dev/null
expect_eq "no rescue file: the journal stays" yes \
  "$(ls "$PRIV"/*.journal >/dev/null 2>&1 && echo yes || echo no)"
rm -f "$PRIV"/mb*  # the copy an emergency exit keeps would stop the next start
ui_run
ui_wait '^Command:'
ui_wait "Finished writing back ~/inbox after an interruption; no mail lost\." || ui_screen
ui_exit
expect_eq "no rescue file: every message back in the mailbox" \
  "messages=40 missing=0 twice=0 damaged=0" "$(check_folder 1 40 "$H/inbox")"
expect_eq "no rescue file: nothing left behind" "" "$(leftovers)"
finish
