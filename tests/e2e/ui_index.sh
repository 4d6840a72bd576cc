#!/bin/bash
# The index screen of the installed vekprog in a real terminal: titles,
# pages, moves, jumps, unknown keys, help, the debugging screens.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
V="[VEK IBM-PC v2.1 PL63]"

# --- titles ---------------------------------------------------------------
ui_start "$FIX/empty.mbox"
expect_row "title, no message" 1 "$(centred "Mailbox is '~/inbox' with 0 messages $V")"
ui_exit
ui_start "$FIX/one.mbox"
expect_row "title, one message" 1 "$(centred "Mailbox is '~/inbox' with 1 message $V")"
ui_exit
mkdir -p "$H/folders"
cp "$FIX/three.mbox" "$H/folders/three"
ui_start "$FIX/empty.mbox" -f =three
expect_row "title, folder" 1 "$(centred "Folder is '=three' with 3 messages $V")"
ui_exit

# --- a full page with the menu, and without it ----------------------------
ui_start "$FIX/many.mbox" -a
expect_row "title, many" 1 "$(centred "Mailbox is '~/inbox' with 20 messages $V")"
expect_row "first line with the arrow" 4 "-> N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
expect_row "last line of the page" 14 \
  "   N  11  Nov 11 Edsger Dijkstra    (8)    Message number 11"
expect_row "more" 15 "     More...."
expect_row "no line after more" 16 ""
expect_row "menu 1" 17 "You can use any of the following commands by pressing the first character;"
expect_row "menu 3" 19 "options, To read a message, press return.       ? = help"
expect_row "prompt" 21 "Command:"

# Moves: j, k, J, K, the arrows; only the mark moves.
ui_keys j j J k
expect_row "j j J k: mark" 6 "-> N  3   Nov 3  Alan Turing        (8)    Message number 3"
expect_row "j j J k: old mark gone" 4 "   N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
ui_keys K Down Down Up
expect_row "K Down Down Up" 6 "-> N  3   Nov 3  Alan Turing        (8)    Message number 3"
ui_keys k k k
expect_row "nothing above" 24 "$(centred "No more undeleted messages above.")"
# Paging: Page Down and + go on, - and Left come back, the mark stays.
ui_keys NPage
expect_row "page down" 4 "   N  12  Nov 12 Barbara Liskov     (8)    Message number 12"
expect_row "page down: last page has no more" 15 ""
ui_keys +
expect_row "no page after the last" 24 "$(centred "Already on last page.")"
ui_keys Left
expect_row "left: first page" 4 "-> N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
ui_keys -
expect_row "no page before the first" 24 "$(centred "Already on first page.")"
# = and *, Home and End.
ui_keys '*'
expect_row "* goes to the last page" 12 "-> N  20  Nov 20 Ken Thompson       (8)    Message number 20"
ui_keys j
expect_row "nothing below" 24 "$(centred "No more undeleted messages below.")"
ui_keys '='
expect_row "= goes to the first" 4 "-> N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
ui_keys End
expect_row "End" 12 "-> N  20  Nov 20 Ken Thompson       (8)    Message number 20"
ui_keys Home
expect_row "Home" 4 "-> N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
# Digits.
ui_keys 1
expect_row "digit prompt" 21 "Command: New Current Message            Set current message to : 1"
ui_keys 5 Enter
expect_row "15 is on page 2" 7 "-> N  15  Nov 15 Ada Lovelace       (8)    Message number 15"
ui_keys 3 4 Enter
expect_row "too many" 24 "$(centred "Not that many messages.")"
ui_keys 7 Escape
ui_keys Enter
expect_row "escape keeps current" 7 "-> N  15  Nov 15 Ada Lovelace       (8)    Message number 15"
# Unknown keys, the refusals.
ui_keys Z
ui_keys y
expect_row "unknown" 24 "$(centred "Unknown command. Use '?' for help.")"
ui_keys '<'
expect_row "calendar" 24 "$(centred "Sorry. Calendar function disabled.")"
ui_keys '|'
expect_row "pipe" 24 "$(centred "Sorry, PIPE command '|' not available")"
ui_exit

ui_start "$FIX/many.mbox" -a -m
expect_row "no menu: 16 lines" 19 "   N  16  Nov 16 Grace Hopper       (8)    Message number 16"
expect_row "no menu: no more" 20 ""
expect_row "no menu: no menu" 17 "   N  14  Nov 14 Donald Knuth       (8)    Message number 14"
ui_exit

# --- the highlight bar: the current line is 80 cells in reverse video -------
ui_start "$FIX/three.mbox"
bar=$("$TUI" screen "$UI_NAME" -e | sed -n 5p)
case $bar in
  *$'\033[7m'*) ok ;;
  *) bad "bar in reverse video: $bar" ;;
esac
expect_eq "bar width" 80 "$(ui_screen | sed -n 5p | wc -L)"
ui_keys j
expect_row "bar moved: old line plain" 4 "   N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
ui_exit

# --- help at the index -----------------------------------------------------
ui_start "$FIX/three.mbox" -a
ui_keys '?'
expect_row "help title" 20 "$(centred "VEK Help System")"
expect_row "help instruction" 21 \
  "$(centred "Press the key you want help for, '?' for a key list, or '.' to exit help")"
expect_row "help key line" 22 "Help for key:"
ui_keys d
expect_row "help for d" 23 "$(centred "d = Mark the current message for future deletion.")"
ui_keys 7
expect_row "help for a digit" 23 "$(centred "<number> = Make specified number the current message.")"
ui_keys i
expect_row "help for i at the index" 23 \
  "$(centred "Unknown command.  Use '?' for a list of commands.")"
ui_keys .
expect_row "help left: menu back" 17 \
  "You can use any of the following commands by pressing the first character;"
expect_row "help left: prompt" 21 "Command:"
expect_row "help left: list kept" 4 "-> N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
# The key list from the installed help file, then a full redraw.
ui_keys '?' '?'
ui_wait "Commands of the message index"
ui_keys Space
ui_wait "Press any key to return|Press <space> to continue"
ui_keys q
ui_keys C-l  # any key ends the list (q would quit)
ui_wait '^Command:'
expect_row "redrawn after the key list" 4 "-> N  1   Nov 1  Ada Lovelace       (8)    Message number 1"

# --- the debugging screens -----------------------------------------------
ui_keys j '#'
ui_wait "Please Press any key to return."
expect_row "# heading" 0 "                        ----- Message 2 -----"
expect_eq "# from" "From: Grace Hopper" "$(ui_screen | grep '^From:')"
expect_eq "# message-id" "Message-ID: <ui-2@example.org>" "$(ui_screen | grep '^Message-ID:')"
ui_keys x
ui_wait '^Command:'
ui_keys '@'
ui_wait "Press any key to return."
expect_row "@ first line" 0 "Current message number = 2              3 message(s) total"
expect_row "@ page line" 2 "Header_page = 0                         1 possible page(s)"
# Offsets are those of the mailbox's temporary copy.
line3=$(printf '%3d  %-16.16s  %-40.40s  %4d  ' 3 "Alan Turing" "Message number 3" 8)
expect_eq "@ message 3" 1 "$(ui_screen | grep -c "^$line3[0-9][0-9]*\$")"
ui_keys x
ui_wait '^Command:'
expect_row "back from @" 5 "-> N  2   Nov 2  Grace Hopper       (8)    Message number 2"
ui_exit
finish
