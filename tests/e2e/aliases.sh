#!/bin/bash
# The alias programs as installed: mkaddrdb builds the user's and the
# system's database, addrlist lists them line for line, vekprog -c expands
# through them; refused rebuilds (too many aliases, a full disk) leave the
# old database working.
. "$(dirname "$0")/lib/common.sh"
H=$WORK/home
SYS=$WORK/sys
make_home "$H"
mkdir -p "$SYS"

mkaddrdb() { "$E/bin/mkaddrdb" "$@" 2>"$WORK/err"; rc=$?; }
addrlist() {
  env -i PATH=/usr/bin:/bin HOME="$H" VEK="$SYS" "$E/bin/addrlist" "$@" >"$WORK/out" 2>&1
  rc=$?
}
check() {  # check ADDRESSES...: vekprog -c, stdout in $WORK/out
  (cd "$WORK" && env -i PATH=/usr/bin:/bin VEK="$E" HOME="$H" USER=tester \
      "$E/bin/vekprog" -c "$@" </dev/null >"$WORK/out" 2>"$WORK/err")
  rc=$?
}

# Nothing yet: addrlist prints nothing, and -c gives each word back.
addrlist
expect_eq "no databases: status" 0 "$rc"
expect_eq "no databases: nothing printed" "" "$(cat "$WORK/out")"
addrlist a b
expect_eq "two arguments: status" 1 "$rc"
expect_eq "two arguments: usage" "Usage: addrlist <optional-regular-expression>" "$(cat "$WORK/out")"

# Hash order: ann 2, joe 3, the long name 3 taken so 4, team 45, boss 61.
cat >"$H/aliastxt" <<'TXT'
# my own notes stay as they are
joe = Joe Average = joe
ann = Ann Other = ann@x.org
averyverylongname15 = Long Name = long@x.org
team = The Team = joe, ann, fred@y.org , bob
boss = Boss = joe
TXT
mkaddrdb -h "$H"
expect_eq "mkaddrdb -h: status" 0 "$rc"
expect_eq "mkaddrdb -h: quiet" "" "$(cat "$WORK/err")"
expect_eq "aliashsh size" 3276 "$(stat -c %s "$H/aliashsh")"
addrlist
printf '%s\n' \
  "ann              ann@x.org (Ann Other)" \
  "joe              joe (Joe Average)" \
  "averyverylongname15  long@x.org (Long Name)" \
  "team             !joe, ann, fred@y.org, bob" \
  "boss             joe (Boss)" >"$WORK/want"
expect_file "addrlist: user database in hash order" "$WORK/want" "$WORK/out"
expect_eq "addrlist: status" 0 "$rc"

cat >"$SYS/aliastxt" <<'TXT'
postmaster = Postmaster = root@mail.example.org
help = Help Desk = help@example.org
TXT
mkaddrdb -s "$SYS"
expect_eq "mkaddrdb -s: status" 0 "$rc"
expect_eq "system aliashsh size" 364 "$(stat -c %s "$SYS/aliashsh")"
addrlist
# System order (7 slots): postmaster 0, help 5.
printf '%s\n' "postmaster       root@mail.example.org (Postmaster)" \
  "help             help@example.org (Help Desk)" >>"$WORK/want"
expect_file "addrlist: user then system database" "$WORK/want" "$WORK/out"

addrlist '^(team|help|ann) '
printf '%s\n' "ann              ann@x.org (Ann Other)" "help             help@example.org (Help Desk)" \
  "team             !joe, ann, fred@y.org, bob" >"$WORK/want"
expect_file "addrlist EXPRESSION: matching lines, sorted" "$WORK/want" "$WORK/out"

mv "$SYS/aliasdat" "$SYS/aliasdat.away"
addrlist
expect_eq "system data file missing" "Opened system hash file, but couldn't open data file!" \
  "$(tail -1 "$WORK/out")"
mv "$SYS/aliasdat.away" "$SYS/aliasdat"

check team, Ann nobody@z.org
printf 'Expands to: joe (Joe Average),\n\tann@x.org (Ann Other),\n\tfred@y.org,\n\tbob,\n\tann@x.org (Ann Other),\n\tnobody@z.org' >"$WORK/want"
expect_file "vekprog -c: one address a line" "$WORK/want" "$WORK/out"
expect_eq "vekprog -c: status" 0 "$rc"
if grep -q $'\e' "$WORK/out"; then bad "vekprog -c wrote terminal sequences"; else ok; fi

# A loop is reported, then the expansion still printed.
printf 'l1 = l2\nl2 = l1\n' >>"$H/aliastxt"
mkaddrdb -h "$H"
check l1
printf 'Error expanding "l1" - probable alias definition loop.\nExpands to: l1' >"$WORK/want"
expect_file "vekprog -c: loop" "$WORK/want" "$WORK/out"

# Lines that cannot be used: reported with their numbers, the rest stored.
printf 'Bad Name = B = b@x\nok = O = ok@x\n' >>"$H/aliastxt"
mkaddrdb -h "$H"
expect_eq "bad line: status" 1 "$rc"
expect_eq "bad line: message" \
  "mkaddrdb: $H/aliastxt: line 9: bad character(s) in alias name \"Bad Name\"; not stored" \
  "$(cat "$WORK/err")"
check ok
expect_eq "bad line: the others stored" "Expands to: ok@x (O)" "$(cat "$WORK/out")"

# 64 aliases: refused whole, the old database kept and working.
cp "$H/aliashsh" "$WORK/hsh.old"
cp "$H/aliasdat" "$WORK/dat.old"
cp "$H/aliastxt" "$WORK/txt.old"
for i in $(seq 1 64); do echo "a$i = A $i = a$i@x.org"; done >"$H/aliastxt"
mkaddrdb -h "$H"
expect_eq "64 aliases: status" 1 "$rc"
expect_eq "64 aliases: message names the limit" \
  "mkaddrdb: $H/aliastxt: 64 aliases, but the table has room for 63; the database was not changed" \
  "$(cat "$WORK/err")"
expect_file "64 aliases: aliashsh kept" "$WORK/hsh.old" "$H/aliashsh"
expect_file "64 aliases: aliasdat kept" "$WORK/dat.old" "$H/aliasdat"
check ok
expect_eq "64 aliases: old database works" "Expands to: ok@x (O)" "$(cat "$WORK/out")"
expect_eq "no temporary files" "aliasdat aliashsh aliastxt folders vek.rc" "$(ls "$H" | tr '\n' ' ' | sed 's/ $//')"
cp "$WORK/txt.old" "$H/aliastxt"

# A disk that fills up during the rebuild (root only: a small tmpfs).
if [ "$(id -u)" = 0 ] && mkdir -p "$WORK/small" && mount -t tmpfs -o size=64k tmpfs "$WORK/small" 2>/dev/null; then
  trap 'umount "$WORK/small" 2>/dev/null; rm -rf "$WORK"' EXIT
  S=$WORK/small
  cp "$WORK/txt.old" "$S/aliastxt"
  cp "$H/vek.rc" "$S/vek.rc"
  mkdir "$S/folders"
  mkaddrdb -h "$S"
  cp "$S/aliashsh" "$WORK/hsh.small"
  cp "$S/aliasdat" "$WORK/dat.small"
  for i in $(seq 1 60); do echo "b$i = B $i = b$i@$(printf 'x%.0s' $(seq 1 200)).org"; done >"$S/aliastxt"
  dd if=/dev/zero of="$S/fill" bs=1k count=1000 2>/dev/null
  mkaddrdb -h "$S"
  expect_eq "disk full: status" 1 "$rc"
  if grep -q "No space left on device" "$WORK/err"; then ok; else bad "disk full: message"; cat "$WORK/err"; fi
  expect_file "disk full: aliashsh kept" "$WORK/hsh.small" "$S/aliashsh"
  expect_file "disk full: aliasdat kept" "$WORK/dat.small" "$S/aliasdat"
  expect_eq "disk full: no temporary files" "aliasdat aliashsh aliastxt fill folders vek.rc" "$(ls "$S" | tr '\n' ' ' | sed 's/ $//')"
  H2=$H
  H=$S
  check ok
  expect_eq "disk full: old database works" "Expands to: ok@x (O)" "$(cat "$WORK/out")"
  H=$H2
  rm "$S/fill"
  mkaddrdb -h "$S"
  expect_eq "space again: rebuilt" 0 "$rc"
  umount "$S"
else
  echo "SKIP: the full-disk case needs root and tmpfs"
fi

finish
