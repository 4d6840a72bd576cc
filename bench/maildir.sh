#!/bin/bash
# Maildir folders: the 30,000 messages of bench/open.sh's largest folder as
# a Maildir (one file each in cur/, the read ones named ":2,S"), generated
# once under the build directory.  Times, as medians of repeated runs: cat
# of every message file (find | xargs cat, the floor), vekprog's open (list,
# read every file's headers, index, sort), mutt opening the same Maildir
# with no header cache when it is installed, and leaving the folder with
# one message deleted and one read (renames and an unlink only) on a fresh
# copy each time.  Prints `name: value` lines.
set -eu
. "$(dirname "$0")/lib.sh"
N=30000
SRC=$DATA/maildir-$N
WORKDIR=$DATA/maildir-work
mkdir -p "$WORKDIR/tmp"
cat_all() { find "$1/cur" "$1/new" -type f -print0 | xargs -0 cat; }

if [ ! -d "$SRC/cur" ] || [ "$(find "$SRC/cur" -type f | wc -l)" -ne "$N" ]; then
  rm -rf "$SRC"
  "$TOOL" gen-maildir "$N" "$SRC"
fi
cat_all "$SRC" >/dev/null  # into the page cache

cat_s=$(for i in $(seq "$REPEAT"); do time_of cat_all "$SRC"; done | median)
open_s=$(for i in $(seq "$REPEAT"); do "$TOOL" open "$SRC" | awk '{print $1}'; done | median)
count=$("$TOOL" open "$SRC" | awk '{print $2}')
[ "$count" = "$N" ] || echo "open-maildir-30k-count: $count (want $N)"
echo "cat-maildir-30k-s: $cat_s"
echo "open-maildir-30k-s: $open_s"
echo "open-maildir-30k-over-cat: $(ratio "$open_s" "$cat_s")"

if command -v mutt >/dev/null; then
  peer_s=$(for i in $(seq "$REPEAT"); do
    time_of peer_open mutt "$SRC" "unset header_cache"
  done | median)
  echo "mutt-maildir-30k-s: $peer_s"
  echo "mutt-maildir-30k-over-cat: $(ratio "$peer_s" "$cat_s")"
fi

# Leaving: one message deleted, one unread one read; the time of the
# write-back alone, in milliseconds.
leave_ms=$(for i in $(seq "$REPEAT"); do
  rm -rf "$WORKDIR/box"
  cp -r "$SRC" "$WORKDIR/box"
  sync
  timeout 120 "$TOOL" leave-maildir "$WORKDIR/box" "$WORKDIR/tmp" | awk '{printf "%.1f\n", $1 * 1000}'
done | median)
echo "leave-maildir-30k-ms: $leave_ms"
rm -rf "$WORKDIR"
