#!/bin/bash
# The incoming mailbox's temporary copy when other local users share the
# temporary directory: a name they planted is never used, two users with
# the same mailbox name never lock each other out, and a user starts even
# when the package's own tmp directory belongs to root.
. "$(dirname "$0")/lib/common.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making a second user needs root"; exit 77; }
. "$(dirname "$0")/lib/ui.sh"
U=vekother$$
useradd -M -N -s /bin/sh "$U" || { echo "FAIL: useradd"; exit 1; }
UID2=$(id -u "$U")
ME=$(id -u)
cleanup() {
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  "$TUI" stop "$UI_NAME-b" >/dev/null 2>&1
  userdel "$U" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
chmod 755 "$WORK"
D=$WORK/shared
mkdir -m 1777 "$D"
V="[VEK IBM-PC v2.1 PL63]"

# --- a name planted in the shared directory is never used -------------------
runuser -u "$U" -- mkdir "$D/theirs"
runuser -u "$U" -- ln -s "$D/theirs" "$D/vek-$ME"
printf 'tmpdir = %s/\n' "$D" >>"$H/vek.rc"
cp "$FIX/many.mbox" "$H/inbox"
chmod 600 "$H/inbox"
(cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm VEK="$E" HOME="$H" \
  TMPDIR="$D" MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester)
ui_wait '^Command:'
expect_row "opens despite the planted name" 1 "$(centred "Mailbox is '~/inbox' with 20 messages $V")"
expect_eq "nothing written into their directory" "" "$(ls -A "$D/theirs")"
expect_eq "the copy is in our own directory" "regular file root 600" \
  "$(stat -c '%F %U %a' "$H/.vek-tmp/mbtester" 2>&1)"

# --- the other user, with the same mailbox name, at the same time -----------
# Their package tree's tmp belongs to root: the copy goes to a directory of
# their own in the system's temporary directory instead.
mkdir -p "$WORK/pkg"
cp -a "$E/." "$WORK/pkg/"
mkdir -p "$WORK/pkg/tmp"
chmod 755 "$WORK/pkg/tmp"
H2=$WORK/home2
mkdir -p "$H2/folders"
install -m 600 "$E/vekrc.def" "$H2/vek.rc"
printf 'sortby = mailbox\n' >>"$H2/vek.rc"
cp "$FIX/many.mbox" "$H2/inbox"
chown -R "$U" "$H2"
chmod 700 "$H2"
"$TUI" start "$UI_NAME-b" -- runuser -u "$U" -- env -i PATH=/usr/bin:/bin TERM=xterm \
  VEK="$WORK/pkg" HOME="$H2" TMPDIR="$D" MAIL="$H2/inbox" USER=tester \
  "$WORK/pkg/bin/vekprog" -u tester
"$TUI" wait "$UI_NAME-b" '^Command:' >/dev/null || bad "second user's vekprog starts"
expect_eq "second user's title" "$(centred "Mailbox is '~/inbox' with 20 messages $V")" \
  "$("$TUI" screen "$UI_NAME-b" | sed -n 2p | sed 's/ *$//')"
expect_eq "second user's private directory" "directory $U 700" \
  "$(stat -c '%F %U %a' "$D/vek-$UID2" 2>&1)"
expect_eq "second user's copy" "regular file $U 600" \
  "$(stat -c '%F %U %a' "$D/vek-$UID2/mbtester" 2>&1)"
"$TUI" keys "$UI_NAME-b" X
expect_eq "second user's exit" 0 "$("$TUI" wait-exit "$UI_NAME-b")"
ui_exit
finish
