#!/bin/bash
# The index screen's highlight bar: the current line is 80 cells in reverse
# video, and moves with the mark.  (Titles, pages, moves, jumps, unknown
# keys, help and the debugging screens are case folders under index/.)
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"

ui_start "$FIX/three.mbox"
bar=$("$TUI" screen "$UI_NAME" -e | sed -n 5p)
case $bar in
  *$'\033[7m'*) ok ;;
  *) bad "bar in reverse video: $bar" ;;
esac
expect_eq "bar width" 80 "$(ui_screen | sed -n 5p | wc -L)"
# width ROW: the cells row ROW (from 1) spans, trailing blanks included.
width() { ui_screen | sed -n "$1p" | wc -L; }
ui_keys j
end=$(($(date +%s) + ${TUI_TIMEOUT:-10}))
while [ "$(width 6)" != 80 ] && [ "$(date +%s)" -lt "$end" ]; do sleep 0.02; done
expect_eq "bar moved to the new line" 80 "$(width 6)"
expect_row "bar moved: old line plain" 4 "   N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
reverse=$'\033\\[([0-9]*;)*7m'
expect_eq "bar moved: new line reverse" 1 "$("$TUI" screen "$UI_NAME" -e | sed -n 6p | grep -cE "$reverse")"
expect_eq "bar moved: old line not reverse" 0 "$("$TUI" screen "$UI_NAME" -e | sed -n 5p | grep -cE "$reverse")"
ui_exit
finish
