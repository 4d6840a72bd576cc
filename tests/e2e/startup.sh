#!/bin/bash
# Start-up of the installed vekprog: options, run modes, exact texts and exit
# statuses.
. "$(dirname "$0")/lib/common.sh"
V=$E/bin/vekprog
H=$WORK/home
make_home "$H"
run() {  # run ARGS...: stdout in $WORK/out, stderr in $WORK/err, status in $rc
  (cd "$WORK" && env -i PATH=/usr/bin:/bin VEK="$E" HOME="$H" USER=tester \
      "$V" "$@" <"${STDIN:-/dev/null}" >"$WORK/out" 2>"$WORK/err")
  rc=$?
}

run -v
expect_eq "-v status" 1 "$rc"
head -4 "$WORK/out" >"$WORK/got"
printf '\nVek Version and Identification Information:\n\n\tVek IBM-PC v2.1 PL63, of Jan 18 1994\n' >"$WORK/want"
expect_file "-v text" "$WORK/want" "$WORK/got"
expect_eq "-v aliases line" "	Configured for 63 User-aliases and 7 System-aliases" \
  "$(grep Configured "$WORK/out")"

run -h
expect_eq "-h status" 1 "$rc"
expect_eq "-h first line" "Possible Starting Arguments for VEK program:" "$(sed -n 2p "$WORK/out")"
expect_eq "-h line count" 17 "$(wc -l <"$WORK/out")"
expect_eq "-h -z line" "$(printf '\t -z \t\tZero - don'"'"'t enter VEK if no mail is pending')" \
  "$(sed -n 15p "$WORK/out")"

run -y
expect_eq "illegal option status" 1 "$rc"
expect_eq "illegal option text" "$V: illegal option -- y" "$(cat "$WORK/err")"
expect_eq "illegal option usage" 17 "$(wc -l <"$WORK/out")"

run -f
expect_eq "missing value status" 1 "$rc"
expect_eq "missing value text" "$V: option requires an argument -- f" "$(cat "$WORK/err")"

run -s hello
expect_eq "-s alone status" 1 "$rc"
printf '\n\rDon'"'"'t understand specifying a subject and no-one to send to!\n\r' >"$WORK/want"
expect_file "-s alone text" "$WORK/want" "$WORK/out"

run -d 3 -c joe
expect_eq "-d 3 status" 0 "$rc"
expect_eq "-d 3 warning" "Warning: system created without debugging enabled - request ignored" \
  "$(head -1 "$WORK/out")"
expect_eq "-c expansion" "Expands to: joe" "$(sed -n 2p "$WORK/out")"

long=$(printf 'someone%03d@example.org ' $(seq 1 12))
run $long
expect_eq "long address list status" 1 "$rc"
printf '\n\rToo many addresses, or addresses too long!\n\r' >"$WORK/want"
expect_file "long address list text" "$WORK/want" "$WORK/out"

# No user name: the identity helper is missing and USER is unset.
(cd "$WORK" && env -i PATH=/usr/bin:/bin VEK="$WORK/no-tree" HOME="$H" \
    "$V" -c joe </dev/null >"$WORK/out" 2>"$WORK/err")
rc=$?
expect_eq "no user status" 1 "$rc"
expect_eq "no user: nothing but the runner's message" \
  "The command returned exit status -1." "$(head -1 "$WORK/out")"
expect_eq "no user: no expansion" "" "$(grep Expands "$WORK/out")"

run -f '$VEKNOSUCHVARIABLE/x'
expect_eq "unresolvable -f status" 0 "$rc"
printf '\n\rDon'"'"'t know what the value of $VEKNOSUCHVARIABLE is!\n\r' >"$WORK/want"
expect_file "unresolvable -f text" "$WORK/want" "$WORK/out"

run -f "$WORK/no-such-folder"
expect_eq "unreadable -f status" 1 "$rc"
expect_eq "unreadable -f text" "Can't open folder '$WORK/no-such-folder' for reading!" \
  "$(head -1 "$WORK/err")"
expect_eq "unreadable -f press return" "Press return..." "$(sed -n 3p "$WORK/err")"

# The identity helper names the user: whoami.$$$ is read and removed.
run -c joe
expect_eq "whoami file removed" "" "$(ls "$WORK" | grep -F 'whoami.')"

finish
