#!/bin/bash
# The incoming mailbox as a Maildir, in the installed vekprog in a real
# terminal: the index from the files' flags (new/ new, no S unread, T
# deleted; tmp/ never read), reading a message another program moved
# meanwhile, new mail arriving in new/, saving to a new Maildir (=name/)
# and copying to a mailbox file, and leaving with renames and removals only
# (every kept file keeps its inode), a second reader meeting the guard, a
# file removed by another program while open, -f on a Maildir and the
# folder list.  python's mailbox module reads both Maildirs and sees our
# flags.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"

MD=$H/inbox
mkdir -p "$MD/cur" "$MD/new" "$MD/tmp"
chmod 700 "$MD"
# put FILE NAME SUBJECT DAY BODY
put() {
  printf 'Return-Path: <%s@example.org>\nFrom: %s <%s@example.org>\nTo: Tester <tester@example.org>\nDate: %s Nov 2026 10:0%s:00 +0000\nSubject: %s\n\n%s\n' \
    "$2" "$3" "$2" "$4" "$4" "$5" "$6" >"$MD/$1"
}
put cur/1700000001.a.test:2,S ada "Ada Lovelace" 1 "read one" "first body"
put cur/1700000002.b.test:2, grace "Grace Hopper" 2 "unread one" "second body"
put new/1700000003.c.test alan "Alan Turing" 3 "new one" "third body"
put cur/1700000004.d.test:2,RST edsger "Edsger Dijkstra" 4 "trashed one" "fourth body"
put tmp/1700000000.t.test half "Half Written" 5 "never shown" "half"
cp "$MD/new/1700000003.c.test" "$WORK/m3"
cp "$MD/cur/1700000002.b.test:2," "$WORK/m2"
inode() { stat -c %i "$1"; }
ino1=$(inode "$MD/cur/1700000001.a.test:2,S")
ino2=$(inode "$MD/cur/1700000002.b.test:2,")

ui_run -a
ui_wait '^Command:'
expect_eq "title: four messages" 1 "$(ui_screen | grep -c "Mailbox is '~/inbox' with 4 messages")"
expect_row "read: no letter" 4 "      1   Nov 1  Ada Lovelace       (7)    read one"
expect_row "no S: unread" 5 "   O  2   Nov 2  Grace Hopper       (7)    unread one"
expect_row "new/: new, current" 6 "-> N  3   Nov 3  Alan Turing        (7)    new one"
expect_row "T: deleted" 7 "   D  4   Nov 4  Edsger Dijkstra    (7)    trashed one"
expect_eq "tmp/ is never read" 0 "$(ui_screen | grep -c 'never shown')"

# Read the new one, then save it to a Maildir that does not exist yet.
ui_keys Enter
ui_wait 'i\)ndex or Command:'
expect_eq "body shown" 1 "$(ui_screen | grep -c '^third body$')"
ui_keys i
ui_wait '^Command:'
expect_row "read now" 6 "->    3   Nov 3  Alan Turing        (7)    new one"
ui_keys s
ui_type "=saved/"
ui_keys Enter
ui_wait 'saved to folder'
expect_row "saved: marked deleted" 6 "-> D  3   Nov 3  Alan Turing        (7)    new one"

# Another program marks message 2 flagged (a rename) before we read it.
mv "$MD/cur/1700000002.b.test:2," "$MD/cur/1700000002.b.test:2,F"
ui_keys K
ui_keys Enter
ui_wait 'i\)ndex or Command:'
expect_eq "moved file still read" 1 "$(ui_screen | grep -c '^second body$')"
ui_keys i
ui_wait '^Command:'
ui_keys C
ui_type "=copied"
ui_keys Enter
ui_wait 'copied to folder'

# New mail: written in tmp/, then moved into new/ as every delivery does.
put tmp/1700000005.e.test grace "Grace Hopper" 5 "arrived later" "fifth body"
mv "$MD/tmp/1700000005.e.test" "$MD/new/1700000005.e.test"
ui_keys j
ui_wait 'arrived later'
expect_row "new mail shown new" 8 "   N  5   Nov 5  Grace Hopper       (7)    arrived later"

# Quit: delete the two marked, keep the read ones here.
ui_keys q
ui_wait 'Delete messages\? \(y/n\)'
ui_keys y
ui_wait 'Move read messages? to "received" folder\? \(y/n\)'
ui_keys n
expect_eq "quit: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"

expect_eq "new/ emptied" "" "$(ls "$MD/new")"
expect_eq "cur/: renamed with S, others' flags kept, deleted ones gone" \
  "$(printf '1700000001.a.test:2,S\n1700000002.b.test:2,FS\n1700000005.e.test:2,')" "$(ls "$MD/cur")"
expect_eq "tmp/ untouched" "1700000000.t.test" "$(ls "$MD/tmp")"
expect_eq "kept file 1 not rewritten" "$ino1" "$(inode "$MD/cur/1700000001.a.test:2,S")"
expect_eq "kept file 2 renamed, not rewritten" "$ino2" "$(inode "$MD/cur/1700000002.b.test:2,FS")"
expect_file "kept file 2 as it was" "$WORK/m2" "$MD/cur/1700000002.b.test:2,FS"
saved=$(ls "$H/folders/saved/cur")
expect_eq "saved: a Maildir made, the copy read (S)" 1 "$(printf '%s\n' "$saved" | grep -c ':2,S$')"
expect_file "saved copy is the message" "$WORK/m3" "$H/folders/saved/cur/$saved"
expect_eq "copied: a mailbox file with the envelope" 1 \
  "$(grep -c '^From grace@example.org [A-Z][a-z][a-z] [A-Z][a-z][a-z] ' "$H/folders/copied")"
expect_eq "no temporary files left" "" "$(ls "$WORK/tmp/vek-$(id -u)/")"

if python3 - "$MD" "$H/folders/saved" "$H/folders/copied" <<'PY'; then ok; else bad "python reads the folders and flags"; fi
import mailbox, sys
inbox = mailbox.Maildir(sys.argv[1], factory=None, create=False)
got = sorted((m["Subject"], m.get_subdir(), m.get_flags()) for m in inbox)
want = [("arrived later", "cur", ""), ("read one", "cur", "S"), ("unread one", "cur", "FS")]
saved = [(m["Subject"], m.get_subdir(), m.get_flags())
         for m in mailbox.Maildir(sys.argv[2], factory=None, create=False)]
copied = [m["Subject"] for m in mailbox.mbox(sys.argv[3])]
if got != want or saved != [("new one", "cur", "S")] or copied != ["unread one"]:
    print("FAIL: python read", got, saved, copied); sys.exit(1)
PY

# A second reader of the same incoming Maildir meets the guard and
# touches nothing; the first goes on.
before=$(ls -R "$MD")
ui_run
ui_wait '^Command:'
(cd "$H" && "$TUI" start "$UI_NAME-2" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
  MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester) >/dev/null
"$TUI" wait "$UI_NAME-2" 'already reading this mail' >/dev/null || bad "second reader: no guard"
"$TUI" stop "$UI_NAME-2" >/dev/null 2>&1
expect_eq "second reader changed nothing" "$before" "$(ls -R "$MD")"
ui_keys x
"$TUI" wait-exit "$UI_NAME" 5 >/dev/null

# Again, now storing the read messages: they go to the received folder and
# their files go.
ui_run
ui_wait '^Command:'
ui_keys q
ui_wait 'Move read messages? to "received" folder\? \(y/n\)'
ui_keys y
ui_wait 'Keep unread messages? in incoming mailbox\? \(y/n\)'
ui_keys y
expect_eq "second quit: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
expect_eq "only the unread one stays" "1700000005.e.test:2," "$(ls "$MD/cur")"
expect_eq "stored in received" 2 "$(grep -c '^Subject: \(read\|unread\) one$' "$H/folders/received")"

# A file another program removes while we have it open: reading it fails
# with a note and nothing ends; leaving goes on without it.
put new/1700000006.f.test ada "Ada Lovelace" 6 "removed later" "sixth body"
ui_run
ui_wait '^Command:'
rm "$MD/new/1700000006.f.test"
ui_keys j Enter
ui_wait 'failed .*\(ENOENT\)'
ui_wait '^Command:'
ui_keys Q
expect_eq "vanished: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
expect_eq "vanished: the rest as it was" "1700000005.e.test:2," "$(ls "$MD/cur")"
expect_eq "vanished: new/ empty" "" "$(ls "$MD/new")"

# An ordinary Maildir by -f; the folder list shows it beside the mailbox
# files; changing folder leaves it for a mailbox file.
ui_run -f "$H/folders/saved/"
ui_wait '^Command:'
expect_eq "-f opens a Maildir" 1 "$(ui_screen | grep -c "Folder is 'saved/' with 1 message")"
ui_keys c
ui_wait 'Change to which folder'
ui_type '?'
ui_keys Enter
ui_wait '=saved/'
expect_eq "folder list: both kinds" 1 "$(ui_screen | grep -cE '^=copied +=received +=saved/ *$')"
ui_type '=copied'
ui_keys Enter
ui_wait "Folder is '=copied' with 1 message"
ui_keys q
expect_eq "third quit: exit status" 0 "$("$TUI" wait-exit "$UI_NAME" 5)"
expect_eq "the saved Maildir as it was" "$saved" "$(ls "$H/folders/saved/cur")"
finish
