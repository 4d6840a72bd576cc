#!/bin/bash
# The package tree under a path full of shell syntax (quotes, "$(...)",
# backquotes, blanks): every outside program vekprog starts (whoami at start,
# postout at the send) still starts, and nothing else runs.  The failed send
# leaves its message in dead.mai, readable by the user alone whatever the
# umask.
. "$(dirname "$0")/lib/common.sh"
command -v ip >/dev/null || skip "ip (iproute2) is not installed"
NS=vek-paths-$$
trap 'ip netns del "$NS" 2>/dev/null; rm -rf "$WORK"' EXIT
# A namespace of our own: nothing listens, so the send fails at once.
ip netns add "$NS" && ip netns exec "$NS" ip link set lo up || { echo "FAIL: no namespace"; exit 1; }

P="$WORK/a'b \"c\" \$(touch $WORK/PWNED1) \`touch $WORK/PWNED2\` d'\$(touch $WORK/PWNED3)'e"
mkdir -p "$P"
cp -a "$E" "$P/tree"
T=$P/tree
H=$WORK/home
make_home "$H"
printf 'popserver = 127.0.0.1\ntmpdir = %s/tmp/\n' "$WORK" >>"$H/vek.rc"
mkdir -p "$WORK/tmp"

# No -u: the user's name comes from the whoami helper.
echo "the body" | (cd "$H" && umask 022 && ip netns exec "$NS" env -i PATH=/usr/bin:/bin \
  VEK="$T" HOME="$H" "$T/bin/vekprog" -s "a test" ann@x.test >"$WORK/out" 2>"$WORK/err")
expect_eq "a failed send: status" 1 "$?"
if grep -q "whoami" "$WORK/out" "$WORK/err"; then bad "whoami did not start"; cat "$WORK/err"; else ok; fi
grep -q "^Postout:" "$WORK/err" && ok || { bad "postout did not start"; cat "$WORK/out" "$WORK/err"; }
expect_eq "nothing extra ran" "" "$(ls "$WORK" | grep PWNED)"
grep -q '^the body$' "$H/dead.mai" && ok || bad "the message is not in dead.mai"
expect_eq "dead.mai is the user's alone" 600 "$(stat -c %a "$H/dead.mai")"
finish
