#!/bin/bash
# The alias menu's delete of the installed vekprog when the disk fills up
# during it: aliastxt and the database stay as they were, and with room
# again the same delete goes through.  (The menu itself is the case folder
# aliases/menu.)
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"

# check NAME: the expansion vekprog -c prints for a name, first line.
check() {
  (cd "$WORK" && env -i PATH=/usr/bin:/bin VEK="$E" HOME="$H" USER=tester \
    "$E/bin/vekprog" -c "$1" </dev/null 2>/dev/null | head -1)
}

# --- a disk that fills up during a delete (root only: a small tmpfs) ------
if [ "$(id -u)" = 0 ] && mkdir -p "$WORK/small" &&
  mount -t tmpfs -o size=64k tmpfs "$WORK/small" 2>/dev/null; then
  at_exit '"$TUI" stop "$UI_NAME" >/dev/null 2>&1; umount "$WORK/small" 2>/dev/null'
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
  wait_for 30 umount "$S" 2>/dev/null || bad "the small disk stays busy"
else
  skip "the full-disk case needs root and tmpfs"
fi

finish
