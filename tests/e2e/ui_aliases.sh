#!/bin/bash
# The alias menu of the installed vekprog in a real terminal: make an alias,
# make one from the current message, check a person, expand fully, list,
# delete (the database rebuilt at once), leave with a rebuild; aliastxt is
# compared byte for byte, the user's own lines kept.  A disk that fills up
# during a delete leaves aliastxt and the database as they were.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"

# check NAME: the expansion vekprog -c prints for a name, first line.
check() {
  (cd "$WORK" && env -i PATH=/usr/bin:/bin VEK="$E" HOME="$H" USER=tester \
    "$E/bin/vekprog" -c "$1" </dev/null 2>/dev/null | head -1)
}

cat >"$H/aliastxt" <<'TXT'
# my own notes, kept as they are
old = Old Friend = old@x.org
team = The Team = old, fred@y.org
a line of my own without the separator
TXT
"$E/bin/mkaddrdb" -h "$H" || bad "mkaddrdb of the start text"
cp "$H/aliastxt" "$WORK/want"

ui_start "$FIX/one.mbox" -a
ui_keys a
ui_wait "Alias commands"
expect_row "menu title" 1 "$(centred "Alias commands")"
expect_row "menu line 1" 18 "alias current message, delete an alias, check a person or system,"
expect_row "menu line 2" 19 "list existing aliases, make new alias, or return"
expect_row "alias prompt" 21 "Alias:"

# Make an alias by hand.
ui_keys m
ui_wait "Enter alias name:"
ui_type joe
ui_keys Enter
ui_wait "Enter full name for joe:"
ui_type "Joe Average"
ui_keys Enter
ui_wait "Enter address for joe:"
ui_type joe@x.org
ui_keys Enter
ui_wait "Accept new alias"
expect_row "new alias shown" 22 "Joe Average (joe) = joe@x.org"
ui_keys y
expect_row "made: prompt back" 21 "Alias:"
printf 'joe = Joe Average = joe@x.org\n' >>"$WORK/want"
expect_file "made: appended to aliastxt" "$WORK/want" "$H/aliastxt"

# Make one from the current message: the sender's name is offered.
ui_keys a
ui_wait "Current message address aliased to:"
ui_type ada
ui_keys Enter
ui_wait "Enter full name for ada: Ada Lovelace"
ui_keys Enter
ui_wait "Accept new alias"
expect_row "alias of the message shown" 22 "Ada Lovelace (ada) = ada@example.org"
ui_keys Enter
expect_row "made from the message: prompt back" 21 "Alias:"
printf 'ada = Ada Lovelace = ada@example.org\n' >>"$WORK/want"
expect_file "made from the message" "$WORK/want" "$H/aliastxt"

# Check a person: the new ones are not installed until the menu is left.
ui_keys p
ui_wait "Check for person:"
expect_row "not installed warning" 24 "$(centred "Warning: new aliases not installed yet!")"
ui_type joe
ui_keys Enter
expect_row "not yet in the database" 24 "$(centred "Not found.")"
ui_keys p
ui_type team
ui_keys Enter
expect_row "a group, as stored" 23 "Group alias: old, fred@y.org"

# Leave: one rebuild, and the index comes back with its message.
ui_keys r
ui_wait "Aliases updated successfully."
ui_wait '^Command:'
expect_row "index back" 4 "-> N  1   Nov 1  Ada Lovelace       (8)    Message number 1"
expect_eq "new alias usable" "Expands to: joe@x.org (Joe Average)" "$(check joe)"
expect_eq "alias of the message usable" "Expands to: ada@example.org (Ada Lovelace)" "$(check ada)"

# Check a person and expand fully.
ui_keys a
ui_wait "Alias commands"
ui_keys p
ui_type JOE
ui_keys Enter
expect_row "person found in another case" 23 "Aliased address: joe@x.org (Joe Average)"
ui_keys @
ui_wait "Fully expand alias:"
ui_type team
ui_keys Enter
ui_wait "Press <return> to continue."
expect_row "expansion heading" 3 "Aliased address:"
expect_row "expansion" 4 "old@x.org (Old Friend), fred@y.org"
ui_keys Enter
ui_wait "Alias commands"

# List the text file.
ui_keys l
ui_wait "Press any key to return."
expect_row "list: first line" 0 "# my own notes, kept as they are"
expect_row "list: a line of my own" 3 "a line of my own without the separator"
ui_keys Space
ui_wait "Alias commands"

# Help.
ui_keys '?'
ui_wait "Key:"
ui_keys d
expect_row "help for d" 24 "$(centred "d = Delete a user alias from alias database.")"
ui_keys .
ui_keys z
expect_row "invalid key" 24 "$(centred "Invalid input!")"

# Delete: every line of the alias goes, the database is rebuilt at once.
ui_keys d
ui_wait "Enter alias name for deletion:"
ui_type old
ui_keys Enter
ui_wait "Delete this alias"
expect_row "record before deleting" 23 "Aliased address: old@x.org (Old Friend)"
ui_keys y
ui_wait "Aliases updated successfully."
grep -v '^old = ' "$WORK/want" >"$WORK/want2"
expect_file "deleted: the rest byte for byte" "$WORK/want2" "$H/aliastxt"
expect_eq "deleted: gone from the database" "Expands to: old" "$(check old)"
expect_eq "deleted: group member now plain" "Expands to: old," "$(check team)"
ui_keys r
ui_wait '^Command:'
ui_exit
if ls "$H" | grep -q '^aliastxt\.'; then bad "a temporary alias file was left"; else ok; fi

# --- a disk that fills up during a delete (root only: a small tmpfs) ------
if [ "$(id -u)" = 0 ] && mkdir -p "$WORK/small" &&
  mount -t tmpfs -o size=64k tmpfs "$WORK/small" 2>/dev/null; then
  trap '"$TUI" stop "$UI_NAME" >/dev/null 2>&1; umount "$WORK/small" 2>/dev/null; rm -rf "$WORK"' EXIT
  S=$WORK/small
  cp "$H/vek.rc" "$S/vek.rc"
  mkdir "$S/folders"
  {
    echo "# my own notes"
    for i in $(seq 1 40); do echo "p$i = Person $i = p$i@$(printf 'x%.0s' $(seq 1 150)).org"; done
  } >"$S/aliastxt"
  "$E/bin/mkaddrdb" -h "$S" || bad "mkaddrdb on the small disk"
  cp "$S/aliastxt" "$WORK/txt.small"
  cp "$S/aliashsh" "$WORK/hsh.small"
  H=$S
  ui_start "$FIX/one.mbox" -a
  dd if=/dev/zero of="$S/fill" bs=1k count=1000 2>/dev/null
  ui_keys a
  ui_wait "Alias commands"
  ui_keys d
  ui_type p7
  ui_keys Enter
  ui_wait "Delete this alias"
  ui_keys y
  ui_wait "Couldn't (write to|open) tempfile"
  expect_file "disk full: aliastxt as it was" "$WORK/txt.small" "$S/aliastxt"
  expect_file "disk full: database as it was" "$WORK/hsh.small" "$S/aliashsh"
  expect_eq "disk full: no temporary file" "aliasdat aliashsh aliastxt fill folders inbox vek.rc" \
    "$(ls "$S" | tr '\n' ' ' | sed 's/ $//')"
  expect_eq "disk full: alias still usable" "Expands to: p7@$(printf 'x%.0s' $(seq 1 150)).org (Person" \
    "$(check p7 | cut -d' ' -f1-4)"
  # With room again the same delete goes through.
  rm "$S/fill"
  ui_keys d
  ui_type p7
  ui_keys Enter
  ui_wait "Delete this alias"
  ui_keys y
  ui_wait "Aliases updated successfully."
  grep -v '^p7 = ' "$WORK/txt.small" >"$WORK/want3"
  expect_file "space again: deleted" "$WORK/want3" "$S/aliastxt"
  ui_keys r
  ui_wait '^Command:'
  ui_exit
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  umount "$S"
else
  echo "SKIP: the full-disk case needs root and tmpfs"
fi

finish
