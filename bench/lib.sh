# Shared by the benchmarks (bench/*.sh source it after `set -eu`): the
# checkout as working directory, where the build and the generated data
# are, and timing.  Not a benchmark itself: bench/run leaves it out.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD=${BUILD:-build}
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
TOOL=$BUILD/bench/open_folder
DATA=$BUILD/bench-data
REPEAT=${BENCH_REPEAT:-5}
LIB=$PWD/tests/e2e/lib

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# time_of CMD...: seconds of one run of CMD, its output discarded.
time_of() {
  local t0 t1
  t0=$(now)
  "$@" </dev/null >/dev/null 2>&1 || true
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

# peer_open PROG FOLDER [SETTING...]: a peer mail reader opening FOLDER and
# quitting at once, in a pseudo-terminal, with each SETTING given as a
# command.  It gets a prepared home of its own (with the ~/Mail it would
# otherwise ask to create) and a time limit, so a question can never hold
# the run.
PEER_LIMIT=${BENCH_PEER_LIMIT:-120}
peer_open() {
  local prog=$1 file=$2 extra="" setting
  shift 2
  for setting in "$@"; do extra+=" -e '$setting'"; done
  mkdir -p "$DATA/peer-home/Mail"
  HOME=$DATA/peer-home TERM=xterm timeout -k 5 "$PEER_LIMIT" \
    script -qec "$prog -n -F /dev/null -R -f '$file'$extra -e 'set quit=yes' -e 'push <quit>'" \
    /dev/null </dev/null
}

# bench_server NAME READY CMD...: CMD (a test server) in a private network
# namespace vek-bench-NAME-PID ($NS), in the background with its output in
# $W/server.log, once it makes the file READY; both go at exit, with $W.
bench_server() {
  local name=$1 ready=$2 i
  shift 2
  NS=vek-bench-$name-$$
  trap 'bench_cleanup' EXIT
  ip netns add "$NS"
  ip netns exec "$NS" ip link set lo up
  ip netns exec "$NS" "$@" >"$W/server.log" 2>&1 &
  server_pid=$!
  for i in $(seq 600); do [ -e "$ready" ] && return 0; sleep 0.1; done
  echo "bench $name: no server" >&2
  cat "$W/server.log" >&2
  exit 1
}
server_pid=
bench_cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "${NS:-}" ] && ip netns del "$NS" 2>/dev/null
  rm -rf "${W:-}"
}
