#!/bin/bash
# The pager and the selection commands of the installed vekprog in a real
# terminal: reading, the status line, delete, undelete, tag by pattern,
# limit, both searches, and a hostile message that must leave the
# terminal's title and modes as they were.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
tmux_of() { tmux -S "$TUI_DIR/tui-$UI_NAME/sock" "$@"; }

# A folder of three messages, the second long enough for two screenfuls,
# with a body line only a text search finds.
mbox=$WORK/pager.mbox
{
  printf 'From ada@example.org Sun Nov  1 10:01:00 2026\nFrom: Ada Lovelace <ada@example.org>\n'
  printf 'To: Tester <tester@example.org>\nDate: Sun, 1 Nov 2026 10:01:00 +0000\n'
  printf 'Subject: Budget plans\nReceived: by relay\n\tfrom far away\n\nFirst body.\n\n'
  printf 'From grace@example.org Mon Nov  2 10:02:00 2026\nFrom: Grace Hopper <grace@example.org>\n'
  printf 'To: Tester <tester@example.org>\nDate: Mon, 2 Nov 2026 10:02:00 +0000\n'
  printf 'Subject: Long story\n\n'
  for i in $(seq 1 30); do printf 'story line %d\n' "$i"; done
  printf '\nFrom alan@example.org Tue Nov  3 10:03:00 2026\nFrom: Alan Turing <alan@example.org>\n'
  printf 'To: Tester <tester@example.org>\nDate: Tue, 3 Nov 2026 10:03:00 +0000\n'
  printf 'Subject: Lunch\n\nThe secret word is xylophone.\n\n'
} >"$mbox"

ui_start "$mbox" -a
# --- reading --------------------------------------------------------------
ui_keys Enter
ui_wait 'i\)ndex or Command:'
expect_row "title" 1 "Message 1/3  From Ada Lovelace                           Nov 1 '26 at 10:01 am 0"
expect_eq "weeded: no Received" 0 "$(ui_screen | grep -c 'Received\|far away')"
expect_eq "weeded: no From:" 0 "$(ui_screen | grep -c '^From')"
expect_eq "subject shown" 1 "$(ui_screen | grep -c '^Subject: Budget plans$')"
expect_eq "body" 1 "$(ui_screen | grep -c '^First body.$')"
# Space: the next message, with its status line after a screenful.
ui_keys Space
ui_wait 'There are [0-9]+ lines left'
expect_eq "status line" 1 \
  "$(ui_row 24 | grep -Ec '^ There are [0-9]+ lines left \([0-9]+%\)\. space - more, i\) back to index\.$')"
ui_keys Space
ui_wait 'i\)ndex or Command:'
expect_eq "scrolled to the end" "story line 30" "$(ui_screen | grep 'story line' | tail -1)"
# d at the end prompt: deleted, and with resolve on to the next message.
ui_keys d
ui_wait 'Message 3/3'
ui_keys i
ui_wait '^Command:'
expect_row "2 deleted" 5 "   D  2   Nov 2  Grace Hopper       (37)   Long story"
expect_row "1 read" 4 "      1   Nov 1  Ada Lovelace       (10)   Budget plans"
expect_row "cursor on 3" 6 "->    3   Nov 3  Alan Turing        (8)    Lunch"
# Undelete at the index, tag and untag.
ui_keys K u
expect_row "u: undeleted" 5 "      2   Nov 2  Grace Hopper       (37)   Long story"
expect_row "u with resolve: on to 3" 6 "->    3   Nov 3  Alan Turing        (8)    Lunch"
ui_keys K t
expect_row "t: tagged" 5 "->   +2   Nov 2  Grace Hopper       (37)   Long story"
ui_keys t
expect_row "t: untagged" 5 "->    2   Nov 2  Grace Hopper       (37)   Long story"

# --- tag and delete by pattern -----------------------------------------------
ui_keys C-t
ui_wait 'Enter pattern:'
ui_type 'a'
ui_keys Enter
expect_row "three tagged" 24 "$(centred "Tagged 3 messsages.")"
ui_keys C-t
ui_wait 'Some messages are already tagged. Remove tags\? y'
ui_keys y
ui_wait 'Enter pattern:'
ui_type 'turing'
ui_keys Enter
expect_row "one tagged after removing" 24 "$(centred "Tagged 1 messsage.")"
expect_row "tag on 3 only" 6 "     +3   Nov 3  Alan Turing        (8)    Lunch"
expect_row "no tag on 1" 4 "      1   Nov 1  Ada Lovelace       (10)   Budget plans"
ui_keys C-d
ui_wait 'Enter pattern:'
ui_type 'zzz'
ui_keys Enter
expect_row "no matches" 24 "$(centred "No matches. No messages marked for deletion.")"

# --- searches ------------------------------------------------------------------
ui_keys '='
ui_keys /
ui_wait 'Match pattern:'
ui_type 'LUNCH'
ui_keys Enter
expect_row "header search" 6 "->   +3   Nov 3  Alan Turing        (8)    Lunch"
ui_keys '='
ui_keys / /
ui_wait 'Match pattern \(in entire folder\):'
ui_type 'xylophone'
ui_keys Enter
expect_row "text search" 6 "->   +3   Nov 3  Alan Turing        (8)    Lunch"
ui_keys /
ui_type 'nowhere'
ui_keys Enter
expect_row "not found" 24 "$(centred "pattern not found!")"

# --- limit -------------------------------------------------------------------
ui_keys l
ui_wait "Enter criteria or '\?' for help:"
ui_type 'from hopper'
ui_keys Enter
ui_wait 'shown out of'
expect_row "limited title" 1 "$(centred "Mailbox is '~/inbox' with 1 shown out of 3 [VEK IBM-PC v2.1 PL63]")"
expect_row "only 2" 4 "->    2   Nov 2  Grace Hopper       (37)   Long story"
expect_row "nothing else" 5 ""
ui_keys l
ui_wait 'add more'
ui_keys n
ui_type 'subject nothing'
ui_keys Enter
ui_wait 'with 3 messages'
expect_row "no match: unlimited" 24 "$(centred "No messages selected.")"
expect_row "cursor kept" 5 "->    2   Nov 2  Grace Hopper       (37)   Long story"
ui_exit

# --- a hostile message ---------------------------------------------------------
{
  printf 'From evil@example.org Sun Nov  1 10:01:00 2026\n'
  printf 'From: Evil \033]0;owned\007 \233?1049h <evil@example.org>\n'
  printf 'Subject: \033]2;hijacked\007\033[?25l\233?1000h \377\376 bad\n'
  printf 'To: Tester <tester@example.org>\n\n'
  printf 'Body \033]0;title\007\033[?1049h\033[?1h\033=\033[4h\033[?7l\033[?1000h\n'
  printf 'C1 \302\233?25l and \302\235 0;t\302\234 and \233 2J and invalid \377\300\n'
  printf 'Fine text after.\n\n'
} >"$WORK/evil.mbox"
ui_start "$WORK/evil.mbox" -a
state() { tmux_of display -p -t main \
  '#{pane_title}|#{alternate_on}|#{cursor_flag}|#{insert_flag}|#{keypad_cursor_flag}|#{keypad_flag}|#{mouse_any_flag}|#{wrap_flag}|#{origin_flag}'; }
before=$(state)
[ -n "$before" ] && ok || bad "the terminal's state could not be read"
ui_keys Enter
ui_wait 'i\)ndex or Command:'
expect_eq "terminal state unchanged in the pager" "$before" "$(state)"
expect_eq "escape shown visibly" 1 "$(ui_screen | grep -c '^Body \^\[\]0;title\^G\^\[\[?1049h')"
expect_eq "text after shown" 1 "$(ui_screen | grep -c '^Fine text after\.$')"
ui_keys i
ui_wait '^Command:'
expect_eq "terminal state unchanged after" "$before" "$(state)"
expect_eq "index line intact" 1 "$(ui_screen | grep -c '^->    1   Nov 1 ')"
ui_exit
finish
