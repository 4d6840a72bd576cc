# dovecot as a POP3 server with TLS in a private network namespace (source
# it): pop3 on 110 with STLS and pop3s on 995, on 127.0.0.1 and 127.0.0.2
# (an address the certificate does not name), logins only inside TLS by
# PLAIN, SCRAM-SHA-256 or SCRAM-SHA-1, mail in a Maildir per user.
#   dovecot_tls_start DIR CA-DIR NETNS USER PASSWORD   (CA-DIR from tls_ca.sh)
#   dovecot_tls_add DIR USER [FILE]   a message (FILE, else a numbered one;
#                                     $dovecot_n is its number)
#   dovecot_tls_count DIR USER        messages on the server
#   dovecot_tls_stop
# The log with each login's method is DIR/log/dovecot.log.
dovecot_pid=
dovecot_n=0
dovecot_tls_start() {
  local dir=$1 ca=$2 ns=$3 user=$4 pw=$5
  # dovecot's own users must reach the directory and read the key.
  chmod 755 "$(dirname "$dir")"
  mkdir -p "$dir/mail/$user/Maildir/"{new,cur,tmp} "$dir/run" "$dir/state" "$dir/log"
  chmod 755 "$dir"
  chmod 644 "$ca"/*.key
  echo "$user:{PLAIN}$pw" >"$dir/users"
  chown -R nobody:nogroup "$dir/mail"
  cat >"$dir/dovecot.conf" <<C
protocols = pop3
listen = 127.0.0.1, 127.0.0.2
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/log/dovecot.log
ssl = required
ssl_cert = <$ca/good.pem
ssl_key = <$ca/good.key
disable_plaintext_auth = yes
auth_mechanisms = plain scram-sha-256 scram-sha-1
mail_location = maildir:$dir/mail/%u/Maildir
pop3_uidl_format = %08Xu%08Xv
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$dir/mail/%u
}
auth_failure_delay = 0
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service pop3-login {
  inet_listener pop3 {
    port = 110
  }
  inet_listener pop3s {
    port = 995
    ssl = yes
  }
}
C
  ip netns list | grep -qw -- "$ns" || ip netns add "$ns" || return 1
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" dovecot -F -c "$dir/dovecot.conf" >"$dir/log/stdout" 2>&1 </dev/null &
  dovecot_pid=$!
  local _
  for _ in $(seq 600); do
    ip netns exec "$ns" ss -ltnH 'sport = :995' | grep -q . && return 0
    sleep 0.1
  done
  echo "FAIL: dovecot did not start"
  cat "$dir/log/"*
  return 1
}
dovecot_tls_add() {
  local dir=$1 user=$2 file=${3:-} md=$1/mail/$2/Maildir
  dovecot_n=$((dovecot_n + 1))
  local name
  name=$(printf '%03d.test' "$dovecot_n")
  if [ -n "$file" ]; then
    cp "$file" "$md/tmp/$name"
  else
    printf 'From: ann@x.test\nSubject: tls %d\nMessage-Id: <t%d@x.test>\n\nbody %d\n' \
      "$dovecot_n" "$dovecot_n" "$dovecot_n" >"$md/tmp/$name"
  fi
  chown nobody:nogroup "$md/tmp/$name"
  mv "$md/tmp/$name" "$md/new/$name"
}
dovecot_tls_count() { find "$1/mail/$2/Maildir/new" "$1/mail/$2/Maildir/cur" -type f | wc -l; }
dovecot_tls_stop() {
  [ -n "$dovecot_pid" ] && kill "$dovecot_pid" 2>/dev/null && wait "$dovecot_pid" 2>/dev/null
  dovecot_pid=
}
