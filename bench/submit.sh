#!/bin/bash
# Submission speed: postout sends a 20 MB message to an SMTP test server
# (aiosmtpd, tests/e2e/lib/smtp_tls_store.py); msmtp sends the same file to
# the same server in the same run.  Two cases: plain SMTP on port 25, and
# implicit TLS on 465 with a login (a certificate authority made here).
# Prints the ratio of the best of three wall times (postout / msmtp) of each:
# at most 1 (plain) and 1.1 (TLS) are the targets.  Needs root (a private
# network namespace), certtool, msmtp and the release build; not ../shared.
set -eu
. "$(dirname "$0")/lib.sh"
P=$BUILD/postout/postout
W=$(mktemp -d /tmp/vek-bench-submit.XXXXXX)
trap bench_cleanup EXIT
bash "$LIB/tls_ca.sh" "$W/ca"
bench_server submit "$W/srv/.ready" /usr/bin/python3 "$LIB/smtp_tls_store.py" "$W/srv" \
  "$W/ca/good.pem" "$W/ca/good.key"
PASSWORD='s3cret pw'  # the test server's login, nothing real

# 20 MB of text lines, some beginning with a dot.
/usr/bin/python3 - "$W/msg" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("From: joe@pc1.test\nTo: ann@x.test\nSubject: bench\n\n")
    line = "x" * 70 + "\n"
    n = 0
    while n < 20 * 1024 * 1024:
        s = ("." + line) if n % 50 == 0 else line
        f.write(s); n += len(s)
PY

best() {  # best of three wall times, in seconds, for the command
  local b=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "bench submit: $1 failed" >&2; exit 1; }
    t1=$(date +%s.%N)
    b=$(echo "$t0 $t1 ${b:-}" | awk '{ d = $2 - $1; if ($3 == "" || d < $3) print d; else print $3 }')
  done
  echo "$b"
}
run_postout() { (cd "$W" && ip netns exec "$NS" "$P" "$W/msg" 127.0.0.1 joe@pc1.test ann@x.test); }
run_postout_tls() {
  (cd "$W" && printf '%s\n' "$PASSWORD" | ip netns exec "$NS" "$P" -p- --trust-file "$W/ca/ca.pem" \
    "$W/msg" smtps://joe@127.0.0.1 joe@pc1.test ann@x.test)
}
# The peer gets a home of its own (no ~/.msmtprc of the user's) and a time limit.
mkdir -p "$W/peer-home"
run_msmtp() {
  HOME=$W/peer-home timeout -k 5 120 ip netns exec "$NS" msmtp --host=127.0.0.1 --port=25 \
    --auth=off --tls=off --from=joe@pc1.test ann@x.test <"$W/msg"
}
printf '#!/bin/sh\necho "%s"\n' "$PASSWORD" >"$W/password" && chmod 700 "$W/password"
run_msmtp_tls() {
  HOME=$W/peer-home timeout -k 5 120 ip netns exec "$NS" msmtp --host=127.0.0.1 --port=465 \
    --tls=on --tls-starttls=off --tls-trust-file="$W/ca/ca.pem" --auth=plain --user=joe \
    --passwordeval="$W/password" --from=joe@pc1.test ann@x.test <"$W/msg"
}
tp=$(best run_postout)
tm=$(best run_msmtp)
awk -v p="$tp" -v m="$tm" 'BEGIN { printf "submit-20mb-over-msmtp: %.2f\n", p / m }'
tp=$(best run_postout_tls)
tm=$(best run_msmtp_tls)
awk -v p="$tp" -v m="$tm" 'BEGIN { printf "submit-tls-20mb-over-msmtp: %.2f\n", p / m }'
