#!/bin/bash
# Makes a throwaway certificate authority and server certificates in DIR:
#   ca.pem                 the authority (the tests' trust file)
#   good.pem good.key      localhost and 127.0.0.1, signed by the authority
#   wronghost.pem .key     signed by the authority for mail.example.invalid only
#   expired.pem .key       localhost, signed by the authority, expired in 2020
#   untrusted.pem .key     localhost, signed by an authority nobody trusts
# Usage: tls_ca.sh DIR   (needs certtool from gnutls-bin)
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
command -v certtool >/dev/null || { echo "certtool missing (Debian gnutls-bin)" >&2; exit 1; }

key() { certtool --generate-privkey --key-type ecdsa --outfile "$1" 2>/dev/null; }

authority() {  # NAME
  key "$1.key"
  cat >"$1.tmpl" <<T
cn = "vek test authority $1"
ca
cert_signing_key
expiration_days = 30
T
  certtool --generate-self-signed --load-privkey "$1.key" --template "$1.tmpl" \
    --outfile "$1.pem" 2>/dev/null
}

server() {  # NAME AUTHORITY TEMPLATE-LINES...
  local name=$1 ca=$2
  shift 2
  key "$name.key"
  printf '%s\n' "cn = \"vek test server\"" tls_www_server signing_key encryption_key "$@" \
    >"$name.tmpl"
  certtool --generate-certificate --load-privkey "$name.key" --load-ca-certificate "$ca.pem" \
    --load-ca-privkey "$ca.key" --template "$name.tmpl" --outfile "$name.pem" 2>/dev/null
}

authority ca
authority stranger
server good ca 'dns_name = "localhost"' 'ip_address = "127.0.0.1"' 'expiration_days = 30'
server wronghost ca 'dns_name = "mail.example.invalid"' 'expiration_days = 30'
server expired ca 'dns_name = "localhost"' 'ip_address = "127.0.0.1"' \
  'activation_date = "2019-01-01 00:00:00"' 'expiration_date = "2020-01-01 00:00:00"'
server untrusted stranger 'dns_name = "localhost"' 'ip_address = "127.0.0.1"' \
  'expiration_days = 30'
# The pin of the good certificate, as --fingerprint takes it.
certtool --fingerprint --hash sha256 --infile good.pem 2>/dev/null | sed 's/^/sha256:/' >good.sha256
