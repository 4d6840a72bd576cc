# Shared by the scripts that talk to servers: a private network namespace
# with only loopback, so the fixed ports (25, 110, ...) are the test's own,
# and servers started in it, each waited for until it listens.  Source it
# after lib/common.sh; everything it starts goes at exit.
NS=
server_pid= peer_pid=
all_server_pids=()
at_exit 'stop_all_servers; [ -z "$NS" ] || ip netns del "$NS" 2>/dev/null'

# netns_up NAME: makes the namespace vek-NAME-PID (in $NS), loopback up.
netns_up() {
  NS=vek-$1-$$
  ip netns add "$NS" && ip netns exec "$NS" ip link set lo up || { echo "FAIL: no namespace"; exit 1; }
}
# in_ns CMD...: CMD in the namespace.
in_ns() { ip netns exec "$NS" "$@"; }

# serve READY LOG CMD...: CMD in the namespace in the background, its output
# appended to LOG, and waits until it makes the file READY (which it makes
# once it listens); its pid in $server_pid.  A server that never gets ready
# ends the test with LOG.
serve() {
  local ready=$1 log=$2
  shift 2
  rm -f "$ready"
  ip netns exec "$NS" "$@" >>"$log" 2>&1 &
  server_pid=$!
  all_server_pids+=("$server_pid")
  wait_for 60 test -e "$ready" || { echo "FAIL: no server: $*"; cat "$log"; exit 1; }
}
# stop_server [PID]: ends the server (default: the last one started).
stop_server() {
  local pid=${1:-$server_pid}
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ "$pid" = "$server_pid" ] && server_pid=
  [ "$pid" = "$peer_pid" ] && peer_pid=
  return 0
}
stop_all_servers() {
  local pid
  for pid in "${all_server_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  all_server_pids=() server_pid= peer_pid=
}

# smtp_store DIR [ARGS...]: the SMTP test server (lib/smtp_store.py) on port
# 25, storing into DIR; its log is $WORK/smtp.log.
smtp_store() { serve "$1/.ready" "$WORK/smtp.log" /usr/bin/python3 "$LIB/smtp_store.py" "$@"; }
# pop3_store DIR USER:PASSWORD [VAR=VALUE...]: the POP3 test server
# (lib/pop3_store.py) on port 110 over DIR/mail/USER/Maildir, with the
# environment VAR=VALUE; its log is $WORK/pop.log.
pop3_store() {
  local dir=$1 login=$2
  shift 2
  serve "$dir/.ready" "$WORK/pop.log" env "$@" /usr/bin/python3 "$LIB/pop3_store.py" "$dir" "$login"
}
# peer KIND MODE [PORT]: a scripted peer (lib/KIND_peer.py) in MODE, in
# place of the last one; the client's lines go to $WORK/log.
peer() {
  [ -z "$peer_pid" ] || stop_server "$peer_pid"
  rm -f "$WORK/log"
  serve "$WORK/log.ready" "$WORK/peer.log" /usr/bin/python3 "$LIB/$1_peer.py" "$2" "$WORK/log" ${3:+"$3"}
  peer_pid=$server_pid
}
