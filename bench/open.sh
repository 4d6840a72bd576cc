#!/bin/bash
# Opening large folders: generates deterministic folders of 1,000, 10,000 and
# 30,000 messages (the largest about 250 MB) under the build directory, then
# times, in one run and as medians of repeated runs: cat of the file (the
# floor), vekprog's open (read, index, sort) of an ordinary folder and of the
# incoming mailbox with its temporary copy, and mutt and neomutt opening the
# same file when they are installed; last, the time and peak memory of
# opening a folder of 540,000 messages.  Prints `name: value` lines.
set -eu
. "$(dirname "$0")/lib.sh"
mkdir -p "$DATA/tmp"

for n in 1000 10000 30000; do
  k=$((n / 1000))k
  file=$DATA/folder-$n.mbox
  [ -s "$file" ] || "$TOOL" gen "$n" "$file"
  cat "$file" >/dev/null  # into the page cache
  mb=$(awk -v s="$(stat -c %s "$file")" 'BEGIN {printf "%.0f", s / 1048576}')
  echo "folder-$k-mb: $mb"

  cat_s=$(for i in $(seq "$REPEAT"); do time_of cat "$file"; done | median)
  open_s=$(for i in $(seq "$REPEAT"); do "$TOOL" open "$file" | awk '{print $1}'; done | median)
  rss_kb=$("$TOOL" open "$file" | awk '{print $3}')
  count=$("$TOOL" open "$file" | awk '{print $2}')
  inc_s=$(for i in $(seq "$REPEAT"); do
    "$TOOL" open "$file" incoming "$DATA/tmp" | awk '{print $1}'; done | median)
  [ "$count" = "$n" ] || echo "open-$k-count: $count (want $n)"
  echo "cat-$k-s: $cat_s"
  echo "open-$k-s: $open_s"
  echo "open-$k-over-cat: $(ratio "$open_s" "$cat_s")"
  echo "open-$k-rss-mb: $(awk -v k="$rss_kb" 'BEGIN {printf "%.1f", k / 1024}')"
  echo "open-incoming-$k-s: $inc_s"
  echo "open-incoming-$k-over-cat: $(ratio "$inc_s" "$cat_s")"
  for peer in mutt neomutt; do
    command -v "$peer" >/dev/null || continue
    peer_s=$(for i in $(seq "$REPEAT"); do time_of peer_open "$peer" "$file"; done | median)
    echo "$peer-$k-s: $peer_s"
    echo "$peer-$k-over-cat: $(ratio "$peer_s" "$cat_s")"
  done
done

# A very large folder: 540,000 messages (about 4.5 GB), opened by vekprog
# alone, for the time and the peak memory of the index.  BENCH_LARGE=0
# leaves it out (it needs the disk space and some minutes to generate).
if [ "${BENCH_LARGE:-1}" != 0 ]; then
  n=540000
  file=$DATA/folder-$n.mbox
  [ -s "$file" ] || "$TOOL" gen "$n" "$file"
  cat "$file" >/dev/null  # into the page cache
  runs=$(for i in $(seq 3); do "$TOOL" open "$file"; done)
  count=$(echo "$runs" | awk 'NR == 1 {print $2}')
  [ "$count" = "$n" ] || echo "open-540k-count: $count (want $n)"
  echo "folder-540k-mb: $(awk -v s="$(stat -Lc %s "$file")" 'BEGIN {printf "%.0f", s / 1048576}')"
  echo "open-540k-s: $(echo "$runs" | awk '{print $1}' | median)"
  echo "open-540k-rss-mb: $(echo "$runs" | awk '$3 > m {m = $3} END {printf "%.1f", m / 1024}')"
fi
