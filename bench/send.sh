#!/bin/bash
# Composing overhead: a batch send of a 1 MB body through vekprog (header
# block, body copy, recipient file, the submission template, postout)
# against postout alone sending the same finished file to the same SMTP
# test server in the same run.  Prints the ratio of the best of five wall
# times (vekprog / postout; at most 1.5 is the target).  Needs root (a
# private network namespace) and the release build.
set -eu
. "$(dirname "$0")/lib.sh"
W=$(mktemp -d /tmp/vek-bench-send.XXXXXX)
T=$W/tree
bench_server send "$W/srv/.ready" /usr/bin/python3 "$LIB/smtp_store.py" "$W/srv"
cmake --install "$BUILD" --prefix "$T" >/dev/null

mkdir -p "$W/home/folders" "$W/tmp"
install -m 600 "$T/vekrc.def" "$W/home/vek.rc"
printf 'tmpdir = %s/tmp/\npopserver = 127.0.0.1\n' "$W" >>"$W/home/vek.rc"
# 1 MB of text lines, some beginning with a dot or "From ".
/usr/bin/python3 - "$W/body" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    line = "x" * 70 + "\n"
    n = 0
    while n < 1024 * 1024:
        s = ("." + line) if n % 50 == 0 else ("From " + line) if n % 77 == 0 else line
        f.write(s); n += len(s)
PY
{ printf 'From: joe@pc1.test\nTo: ann@x.test\nSubject: bench\n\n'; cat "$W/body"; } >"$W/msg"

best() {  # best of five wall times, in seconds, for the command
  local b=
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "bench send: $1 failed" >&2; exit 1; }
    t1=$(date +%s.%N)
    b=$(echo "$t0 $t1 ${b:-}" | awk '{ d = $2 - $1; if ($3 == "" || d < $3) print d; else print $3 }')
  done
  echo "$b"
}
run_vekprog() {
  (cd "$W/home" && ip netns exec "$NS" env -i PATH=/usr/bin:/bin VEK="$T" HOME="$W/home" \
    USER=joe "$T/bin/vekprog" -u joe -s bench ann@x.test <"$W/body")
}
run_postout() { (cd "$W" && ip netns exec "$NS" "$T/bin/postout" "$W/msg" 127.0.0.1 joe@pc1.test ann@x.test); }
tv=$(best run_vekprog)
[ -n "${BENCH_VERBOSE:-}" ] && echo "vekprog $tv" >&2
tp=$(best run_postout)
[ -n "${BENCH_VERBOSE:-}" ] && echo "postout $tp" >&2
awk -v v="$tv" -v p="$tp" 'BEGIN { printf "compose-send-1mb-over-postout: %.2f\n", v / p }'
