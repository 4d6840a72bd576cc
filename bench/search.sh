#!/bin/bash
# The whole-folder search: a word found only in the last message of a
# 30,000-message folder, against `grep -c` of the same word on the file
# (the floor: one pass over the bytes), as medians of repeated runs, and
# mutt's body search when it is installed (its own home, a time limit).
# Prints `name: value` lines.
set -eu
. "$(dirname "$0")/lib.sh"
WORD=quokkaword
mkdir -p "$DATA"

n=30000
base=$DATA/folder-$n.mbox
file=$DATA/search-$n.mbox
[ -s "$base" ] || "$TOOL" gen "$n" "$base"
if [ ! -s "$file" ]; then
  cp "$base" "$file"
  printf 'From last@example.org Mon Jan  1 00:00:00 2024\nFrom: last@example.org\n' >>"$file"
  printf 'Subject: the end\n\nonly here: the %s is hidden\n\n' "$WORD" >>"$file"
fi
cat "$file" >/dev/null  # into the page cache

grep_s=$(for i in $(seq "$REPEAT"); do time_of grep -c "$WORD" "$file"; done | median)
found=$("$TOOL" search "$file" "$WORD" | awk '{print $2}')
[ "$found" = $((n + 1)) ] || echo "search-30k-found: $found (want $((n + 1)))"
search_s=$(for i in $(seq "$REPEAT"); do "$TOOL" search "$file" "$WORD" | awk '{print $1}'; done |
  median)
echo "grep-30k-s: $grep_s"
echo "search-30k-s: $search_s"
echo "search-30k-over-grep: $(ratio "$search_s" "$grep_s")"

# mutt: open the folder, search the bodies (~b) for the word, quit.
if command -v mutt >/dev/null; then
  home=$(mktemp -d)
  peer() {
    HOME=$home TERM=xterm timeout 600 script -qec \
      "mutt -n -F /dev/null -R -f '$file' -e 'push \"<search>~b $WORD<enter><quit>\"'" /dev/null
  }
  mutt_s=$(time_of peer)
  open_s=$(time_of env HOME="$home" TERM=xterm timeout 600 script -qec \
    "mutt -n -F /dev/null -R -f '$file' -e 'push <quit>'" /dev/null)
  rm -rf "$home"
  # One run each: the difference can be lost in the noise of opening, and
  # a figure that is not there is not printed as one.
  if awk -v a="$mutt_s" -v b="$open_s" 'BEGIN {exit !(a > b)}'; then
    echo "mutt-search-30k-s: $(awk -v a="$mutt_s" -v b="$open_s" 'BEGIN {printf "%.4f", a - b}')"
    echo "mutt-search-30k-over-grep: $(awk -v a="$mutt_s" -v b="$open_s" -v g="$grep_s" \
      'BEGIN {printf "%.2f", (a - b) / g}')"
  else
    echo "mutt-search-30k: not measured (search $mutt_s s, opening alone $open_s s)"
  fi
fi
