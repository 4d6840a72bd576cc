# Shared by the end-to-end scripts: a scratch directory, a demo home, and
# checks that print a diff on failure and count passes and failures.
set -u
: "${E:?E must name the installed tree}"
: "${SRC:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}"
: "${SHARED:=$SRC/../shared}"
LIB=$SRC/tests/e2e/lib
WORK=$(mktemp -d /tmp/vek-e2e.XXXXXX)
# at_exit CMD: CMD (a shell line) runs at exit, the latest first; the
# scratch directory goes last.
exit_cmds=()
at_exit() { exit_cmds=("$1" "${exit_cmds[@]}"); }
run_exit_cmds() {
  local c
  for c in "${exit_cmds[@]}"; do eval "$c"; done
  rm -rf "$WORK"
}
trap run_exit_cmds EXIT
passed=0 failed=0

ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL: $*"; }

# skip REASON: the test cannot run here; ctest counts it as skipped.
skip() {
  echo "SKIP: $*"
  exit 77
}
# need_shared DIR WHAT: skip unless the shared folder holds DIR (testkit,
# corpora), naming WHAT the test needs from it.
need_shared() {
  [ -d "$SHARED/$1" ] || skip "needs $2 from $SHARED/$1, which is absent"
}

# wait_for SECS CMD...: runs CMD every 50 ms until it succeeds; status 1
# once SECS have passed.  Waits are generous: the machine may be loaded.
wait_for() {
  local end=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# expect_eq NAME WANT GOT
expect_eq() {
  if [ "$2" = "$3" ]; then ok; else
    bad "$1"; diff <(printf '%s' "$2") <(printf '%s' "$3") | head -20
  fi
}
# expect_file NAME WANT_FILE GOT_FILE: byte for byte
expect_file() {
  if cmp -s "$2" "$3"; then ok; else
    bad "$1"; diff <(od -c "$2") <(od -c "$3") | head -20
  fi
}
# A home with the package's default settings, so no first-run dialogue.
make_home() {
  local h=$1
  mkdir -p "$h/folders"
  install -m 600 "$E/vekrc.def" "$h/vek.rc"
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
