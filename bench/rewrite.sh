#!/bin/bash
# Rewriting a large folder on quitting: the 30,000-message folder of
# bench/open.sh is opened, one message deleted (in the middle, or the last
# one) and the folder written back with Q, fsync included; the time is
# divided by that of `cp` of the same file (written, not synced).  Each run
# works on a fresh copy, with the page cache warm and dirty pages written out
# first.  mutt, when installed, does the same (delete, sync, quit) beside it.
# Prints `name: value` lines.
set -eu
. "$(dirname "$0")/lib.sh"
N=30000
SRC=$DATA/folder-$N.mbox
WORKDIR=$DATA/rewrite
mkdir -p "$WORKDIR/tmp" "$WORKDIR/home"
[ -s "$SRC" ] || "$TOOL" gen "$N" "$SRC"

fresh() { rm -f "$WORKDIR/f"; cp "$SRC" "$WORKDIR/f"; cat "$WORKDIR/f" >/dev/null; sync; }

cp_s=$(for i in $(seq "$REPEAT"); do
  rm -f "$WORKDIR/c"; sync
  t0=$(now); cp "$SRC" "$WORKDIR/c"; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
done | median)
rm -f "$WORKDIR/c"
echo "cp-30k-s: $cp_s"
for which in middle last; do
  s=$(for i in $(seq "$REPEAT"); do
    fresh
    timeout 120 "$TOOL" rewrite "$WORKDIR/f" "$which" "$WORKDIR/tmp" | awk '{print $1}'
  done | median)
  name=rewrite-30k; [ "$which" = last ] && name=rewrite-30k-last
  echo "$name-s: $s"
  echo "$name-over-cp: $(ratio "$s" "$cp_s")"
done

# The peer: delete message N/2 (or the last), write back, quit; a private
# home and a time limit.
if command -v mutt >/dev/null; then
  for which in middle last; do
    n=$((N / 2)); [ "$which" = last ] && n=$N
    s=$(for i in $(seq "$REPEAT"); do
      fresh
      t0=$(now)
      HOME=$WORKDIR/home TERM=xterm timeout 300 script -qec "mutt -n -F /dev/null -f '$WORKDIR/f' \
        -e 'set quit=yes delete=yes' -e 'push $n<enter><delete-message><sync-mailbox><quit>'" \
        /dev/null >/dev/null 2>&1 || true
      t1=$(now)
      awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
    done | median)
    name=mutt-rewrite-30k; [ "$which" = last ] && name=mutt-rewrite-30k-last
    echo "$name-over-cp: $(ratio "$s" "$cp_s")"
  done
fi
rm -rf "$WORKDIR"
