#!/bin/bash
# The error and hand-off files ("pop.err", "postout.err", "whoami.$$$") made
# in a directory that another local user can write to: whatever that user
# planted under the name (a link to one of our files, a file of their own
# that they can read) is replaced, never written through, and the new file
# is ours alone.
. "$(dirname "$0")/lib/common.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making a second user needs root"; exit 77; }
U=vekplant$$
useradd -M -N -s /usr/sbin/nologin "$U" || { echo "FAIL: useradd"; exit 1; }
cleanup() { userdel "$U" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
chmod 755 "$WORK"
D=$WORK/shared
mkdir -m 1777 "$D"
printf keep >"$WORK/precious"

# plant HOW NAME: the other user leaves a link to our file, or a file of
# their own open to everybody, under NAME in the shared directory.
plant() {
  rm -f "$D/$2"
  case $1 in
    link) runuser -u "$U" -- ln -s "$WORK/precious" "$D/$2" ;;
    file) runuser -u "$U" -- sh -c 'umask 0; echo theirs >"$1"' sh "$D/$2" ;;
  esac
}
# check WHAT NAME: the planted thing is gone and NAME is our private file.
check() {
  expect_eq "$1: our file kept" keep "$(cat "$WORK/precious")"
  expect_eq "$1: a new private file" "regular file root 600" \
    "$(stat -c '%F %U %a' "$D/$2" | sed 's/regular empty file/regular file/')"
}

for how in link file; do
  plant $how pop.err
  (cd "$D" && "$E/bin/pop3" </dev/null >/dev/null 2>&1)
  expect_eq "pop3 usage status ($how)" 4 "$?"
  check "pop.err ($how)" pop.err
  expect_eq "pop.err text ($how)" "pop3: usage:" "$(head -c 12 "$D/pop.err")"

  plant $how postout.err
  (cd "$D" && "$E/bin/postout" </dev/null >/dev/null 2>&1)
  expect_eq "postout usage status ($how)" 4 "$?"
  check "postout.err ($how)" postout.err
  expect_eq "postout.err text ($how)" "Postout: usage error " "$(head -1 "$D/postout.err")"

  plant $how postout.err
  (cd "$D" && SPOOL=$WORK/none "$E/bin/postout-spool" </dev/null >/dev/null 2>&1)
  expect_eq "postout-spool status ($how)" 99 "$?"
  check "postout-spool postout.err ($how)" postout.err

  plant $how 'whoami.$$$'
  (cd "$D" && "$E/bin/whoami" 'whoami.$$$' </dev/null >/dev/null 2>&1)
  expect_eq "whoami status ($how)" 0 "$?"
  check "whoami.\$\$\$ ($how)" 'whoami.$$$'
  expect_eq "whoami.\$\$\$ names root ($how)" root "$(cut -d' ' -f1 "$D/whoami.\$\$\$")"
done
finish
