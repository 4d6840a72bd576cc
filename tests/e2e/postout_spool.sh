#!/bin/bash
# postout-spool: the queue files byte for byte, the framed error file, and
# twenty runs at once that must end as twenty distinct queue entries.
. "$(dirname "$0")/lib/common.sh"
P=$E/bin/postout-spool
Q=$WORK/spool/mqueue
mkdir -p "$Q" "$WORK/run"
spool() {
  rm -f "$WORK/run/postout.err"
  (cd "$WORK/run" && SPOOL=$WORK/spool "$P" "$@" </dev/null >"$WORK/out" 2>"$WORK/err")
  rc=$?
}
frame='******************** POSTOUT ERROR *********************'
framed() { printf '%s\n%s\n%s' "$frame" "$1" "$frame" >"$WORK/want"; }

# 1. Queue number 41; a header block without From: gets one in place of the
# empty line that ends it; CR LF lines are read as text.
printf 41 >"$Q/sequence.seq"
printf 'Subject: hi\r\nTo: ann@x\r\n\r\nbody\r\nFrom: not a header\r\n' >"$WORK/m1"
spool "$WORK/m1" mailhub joe@pc1 ann@x '"Jo Smith"@y'
expect_eq "queued status" 0 "$rc"
printf 'Subject: hi\nTo: ann@x\nFrom: joe@pc1\n\nbody\nFrom: not a header\n' >"$WORK/want"
expect_file "data file with From: added" "$WORK/want" "$Q/vek00041.txt"
printf 'mailhub\njoe@pc1\nann@x\nJo Smith@y\n' >"$WORK/want"
expect_file "work file from arguments" "$WORK/want" "$Q/vek00041.wrk"
expect_eq "sequence advanced" 42 "$(cat "$Q/sequence.seq")"
expect_eq "queue files are private" "600 600" "$(stat -c %a "$Q/vek00041.txt" "$Q/vek00041.wrk" | xargs)"
expect_eq "stderr names the recipients only" "To: ann@x
To: Jo Smith@y" "$(cat "$WORK/err")"

# 2. A message with a From: line is copied byte for byte; recipients from a list.
printf 'From: Joe <joe@pc1>\nSubject: x\n\n\001\001\n.\nend' >"$WORK/m2"
printf '"ann"\nbob@z\n' >"$WORK/run/rcpts"
spool "$WORK/m2" mailhub joe@pc1 -rcpts extra@ignored
expect_eq "list status" 0 "$rc"
expect_file "message with From: unchanged" "$WORK/m2" "$Q/vek00042.txt"
printf 'mailhub\njoe@pc1\nann\nbob@z\n' >"$WORK/want"
expect_file "work file from the list" "$WORK/want" "$Q/vek00042.wrk"

# 3. Failures: each still uses up a number and leaves the framed error file.
spool
expect_eq "usage status" 4 "$rc"
framed $'501 usage: postout <file> <gateway> <fromuser> <touser_list>\nVersion 1.0\n'
expect_file "usage error file" "$WORK/want" "$WORK/run/postout.err"
expect_eq "usage used a number" 44 "$(cat "$Q/sequence.seq")"
spool "$WORK/m1" mailhub joe
expect_eq "three arguments are a usage error" 4 "$rc"

spool "$WORK/none" mailhub joe ann
expect_eq "missing message status" 2 "$rc"
framed $'\n554 mail file unreadable\n'
expect_file "missing message error file" "$WORK/want" "$WORK/run/postout.err"

spool "$WORK/m1" mailhub joe -none
expect_eq "missing list status" 1 "$rc"
framed "Cannot open file of recipient names"
expect_file "missing list error file" "$WORK/want" "$WORK/run/postout.err"

seq -f 'r%g@x' 300 >"$WORK/run/many"
spool "$WORK/m1" mailhub joe -many
expect_eq "300 recipients status" 1 "$rc"
framed "Too many recipients in many: at most 255 names and 8192 bytes of names"
expect_file "300 recipients error file" "$WORK/want" "$WORK/run/postout.err"
expect_eq "300 recipients: nothing queued" "" "$(ls "$Q" | grep -v sequence.seq | grep -v -e vek00041 -e vek00042)"

# 4. A queue file that is already there is never overwritten.
n=$(cat "$Q/sequence.seq")
name=$(printf 'vek%05d.txt' "$n")
echo keep >"$Q/$name"
spool "$WORK/m1" mailhub joe ann
expect_eq "taken data file status" 99 "$rc"
framed "554 Cannot write data file $WORK/spool/mqueue/$name"
expect_file "taken data file error" "$WORK/want" "$WORK/run/postout.err"
expect_eq "taken data file kept" keep "$(cat "$Q/$name")"

# A work file left without its data file: its number is not used, and no new
# data file is left to pair with the old envelope.
n=$(cat "$Q/sequence.seq")
wrk=$(printf 'vek%05d.wrk' "$n")
printf 'old\nenvelope\n' >"$Q/$wrk"
spool "$WORK/m1" mailhub joe ann
expect_eq "taken work file status" 99 "$rc"
framed "554 Cannot create work file $WORK/spool/mqueue/$wrk"
expect_file "taken work file error" "$WORK/want" "$WORK/run/postout.err"
expect_eq "no data file beside an old envelope" no "$([ -e "$Q/${wrk%.wrk}.txt" ] && echo yes || echo no)"
expect_eq "old envelope kept" "$(printf 'old\nenvelope')" "$(cat "$Q/$wrk")"

rm -f "$Q/sequence.seq"
spool "$WORK/m1" mailhub joe ann
expect_eq "no sequence file status" 99 "$rc"
framed "554 Cannot open sequence file $WORK/spool/mqueue/sequence.seq"
expect_file "no sequence file error" "$WORK/want" "$WORK/run/postout.err"
if [ ! -e /spool ]; then
  (cd "$WORK/run" && env -u SPOOL "$P" "$WORK/m1" mailhub joe ann </dev/null >/dev/null 2>&1)
  framed "554 Cannot open sequence file /spool/mqueue/sequence.seq"
  expect_file "default spool directory" "$WORK/want" "$WORK/run/postout.err"
fi

# 5. Twenty runs at once: twenty numbers, twenty complete entries.
rm -rf "$Q" && mkdir -p "$Q" && printf 100 >"$Q/sequence.seq"
for i in $(seq 1 20); do
  printf 'Subject: run %d\n\nbody of run %d\n' "$i" "$i" >"$WORK/c$i"
  mkdir -p "$WORK/r$i"
  (cd "$WORK/r$i" && SPOOL=$WORK/spool "$P" "$WORK/c$i" mailhub joe "to$i@x" 2>/dev/null; echo $? >status) &
done
wait
expect_eq "every concurrent run succeeded" 20 "$(cat "$WORK"/r*/status | grep -c '^0$')"
expect_eq "twenty work files" 20 "$(ls "$Q"/*.wrk | wc -l)"
expect_eq "twenty data files" 20 "$(ls "$Q"/*.txt | wc -l)"
expect_eq "sequence after twenty" 120 "$(cat "$Q/sequence.seq")"
good=0
for w in "$Q"/*.wrk; do
  i=$(sed -n 's/^to\([0-9]*\)@x$/\1/p' "$w")
  grep -qx "body of run $i" "${w%.wrk}.txt" && good=$((good + 1))
done
expect_eq "each entry holds its own message" 20 "$good"
finish
