#!/bin/bash
# Saving the settings onto a full disk (a small tmpfs holds the home): the
# error is shown, nothing is saved, and the old settings file is intact.
. "$(dirname "$0")/lib/common.sh"
[ "$(id -u)" = 0 ] || skip "needs root to mount a small tmpfs"
. "$(dirname "$0")/lib/ui.sh"
mount -t tmpfs -o size=16k tmpfs "$H" 2>/dev/null || skip "cannot mount a tmpfs here"
trap '"$TUI" stop "$UI_NAME" >/dev/null 2>&1; umount "$H"; rm -rf "$WORK"' EXIT
make_home "$H"
printf 'tmpdir = %s/tmp/\nsortby = mailbox\n' "$WORK" >>"$H/vek.rc"
cp "$H/vek.rc" "$WORK/original.rc"
cp "$FIX/one.mbox" "$WORK/one.mbox"
ui_start "$WORK/one.mbox"
# Fill the disk to the last block.
dd if=/dev/zero of="$H/filler" bs=1k count=64 2>/dev/null
ui_keys o
ui_wait "-- VEK Options Editor --"
ui_keys y
ui_type "Changed Name"
ui_keys Enter '>'
Hpkg=$(printf '%s' "$H" | tr / '\\')
ui_wait "ENOSPC"
expect_eq "error shown" "Can't save configuration! Can't write to $Hpkg\\vek.rc [ENOSPC]." \
  "$(ui_screen | tail -2 | tr -d '\n' | sed 's/^ *//; s/ *$//')"
ui_keys i
ui_wait '^Command:'
ui_exit
expect_file "old settings file intact" "$WORK/original.rc" "$H/vek.rc"
[ ! -e "$H/vekrc.old" ] && ok || bad "no backup after a failed save"
expect_eq "no temporary file left" "filler folders inbox vek.rc" "$(cd "$H" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')"
finish
