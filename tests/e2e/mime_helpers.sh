#!/bin/bash
# partshow, partread, pgpshow and pemshow as vekprog starts them, on
# messages built here: saving parts (hostile names stay inside the chosen
# directory, nothing is overwritten), HTML through a mailcap viewer,
# hostile Content-Type values through every form of template (nothing
# runs), a part collected by partread, PGP signatures checked by GnuPG
# with a throwaway key ring, the PEM notice.
. "$(dirname "$0")/lib/common.sh"
B=$E/bin
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cd "$WORK"

# --- saving: the name is a base name inside the directory, never a path.
cat >hostile.eml <<'MAIL'
From: a@example.org
Subject: names
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain

hello
--b
Content-Type: application/octet-stream; name="x"
Content-Disposition: attachment; filename="../../../evil.sh"
Content-Transfer-Encoding: base64

cHduZWQK
--b
Content-Type: application/octet-stream
Content-Disposition: attachment; filename*=UTF-8''%2E%2E%2F..%2Fcaf%C3%A9.txt

data
--b--
MAIL
mkdir -p save/inner
"$B/partshow" -s 2 save/inner hostile.eml >/dev/null
expect_eq "hostile name saved inside" "pwned" "$(cat save/inner/evil.sh 2>/dev/null)"
[ ! -e save/evil.sh ] && [ ! -e evil.sh ] && ok || bad "a file was written outside the directory"
"$B/partshow" -s 3 save/inner hostile.eml >/dev/null
expect_eq "RFC 2231 name, path removed, safe characters" "data" "$(cat save/inner/caf_.txt 2>/dev/null)"
echo keep >save/inner/evil.sh
if "$B/partshow" -s 2 save/inner hostile.eml >/dev/null 2>&1; then bad "overwrote a file"; else ok; fi
expect_eq "existing file kept" keep "$(cat save/inner/evil.sh)"

# --- hostile values through every template form: nothing runs.
for v in '$(touch ran1)' '`touch ran2`' 'x;touch ran3' "x'; touch ran4; '" 'x"; touch ran5; "' '-e touch ran6'; do
  q=${v//\\/\\\\}
  q=${q//\"/\\\"}
  cat >evil.eml <<MAIL
Content-Type: text/html; charset="$q"; name="$q"
Content-Disposition: inline; filename="$q"

<p>x</p>
MAIL
  cat >mailcap <<'CAP'
text/html; echo %{charset} %t >/dev/null; test=test %{charset} != q; copiousoutput
text/html; echo '%{charset}' '%t' '%{name}' '%s' >/dev/null; copiousoutput
text/html; echo "%{charset}" "%t" "%{name}" "%s" >/dev/null; copiousoutput
CAP
  for n in 1 2 3; do
    sed -n "${n}p" mailcap >one.cap
    MAILCAPS=$WORK/one.cap "$B/partshow" -d evil.eml </dev/null >/dev/null 2>&1
  done
done
expect_eq "no hostile value ran" "" "$(ls ran* 2>/dev/null)"

# --- HTML-only mail shown as text through a copiousoutput entry.
if command -v w3m >/dev/null; then
  cat >html.eml <<'MAIL'
Subject: html
MIME-Version: 1.0
Content-Type: text/html; charset=utf-8
Content-Transfer-Encoding: quoted-printable

<html><body><h1>Caf=C3=A9</h1><p>Na=C3=AFve <b>text</b></p></body></html>
MAIL
  echo 'text/html; w3m -dump -I %{charset} -T text/html %s; copiousoutput' >html.cap
  MAILCAPS=$WORK/html.cap "$B/partshow" -d html.eml </dev/null >out
  grep -q '^Café$' out && grep -q '^Naïve text$' out && ! grep -q '<b>' out && ok ||
    { bad "HTML through w3m"; cat out; }
  # A viewer whose test fails is never used.
  printf '%s\n' 'text/html; w3m -dump %s; test=false; copiousoutput' >html.cap
  MAILCAPS=$WORK/html.cap "$B/partshow" -d html.eml </dev/null >out
  grep -q '<b>text</b>' out && ok || bad "entry with a failing test used"
fi

# --- partread: the part, the information file, and failure without one.
head -c 3000 /dev/urandom >blob.bin
printf 'ignored\n' >body
"$B/partread" body blob.bin
expect_eq "partinfo" "$(printf 'application/octet-stream\nBASE64')" "$(cat 'partinfo.$$$')"
sed '1,/^$/d' body | base64 -d >back.bin
expect_file "partread base64" blob.bin back.bin
grep -q '^Content-Disposition: attachment; filename="blob.bin"$' body && ok || bad "disposition"
rm -f 'partinfo.$$$'
# Through a link: the type of the file the user named, the link's own name.
printf 'plain words\n' >words.txt
ln -s words.txt link.txt
"$B/partread" body link.txt
expect_eq "partinfo through a link" "$(printf 'text/plain\nBASE64')" "$(cat 'partinfo.$$$')"
grep -q '^Content-Disposition: attachment; filename="link.txt"$' body && ok || bad "link's name"
rm -f 'partinfo.$$$'
if "$B/partread" body missing.file 2>/dev/null; then bad "partread of a missing file succeeded"; else ok; fi
[ ! -e 'partinfo.$$$' ] && ok || bad "information file left after a failure"

# --- pemshow
printf 'Subject: pem\n\n-----BEGIN PRIVACY-ENHANCED MESSAGE-----\nabc\n' >pem.eml
"$B/pemshow" -d pem.eml >out
grep -q 'Privacy Enhanced Mail' out && grep -q '^abc$' out && ok || bad "pemshow"

# --- pgpshow with a throwaway key ring.
if command -v gpg >/dev/null; then
  export GNUPGHOME=$WORK/gnupg
  mkdir -m 700 "$GNUPGHOME"
  gpg --batch --passphrase '' --quick-gen-key 'Test Signer <signer@example.org>' ed25519 sign 1d \
    >/dev/null 2>&1 || bad "gpg key"
  # What is signed ends before the line end of the boundary line after it.
  printf 'Content-Type: text/plain; charset=utf-8\r\n\r\nSigned caf\303\251 text' >signed.part
  gpg --batch --armor --detach-sign -o sig.asc signed.part 2>/dev/null
  {
    printf 'Subject: signed\nMIME-Version: 1.0\n'
    printf 'Content-Type: multipart/signed; micalg=pgp-sha256;\n protocol="application/pgp-signature"; boundary="s"\n\n'
    printf -- '--s\n'
    tr -d '\r' <signed.part
    printf '\n--s\nContent-Type: application/pgp-signature\n\n'
    cat sig.asc
    printf -- '--s--\n'
  } >signed.eml
  "$B/pgpshow" -d signed.eml >out 2>&1
  grep -q 'Good signature from "Test Signer' out && grep -q 'Signed café text' out && ok ||
    { bad "RFC 3156 signature"; cat out; }
  sed -i 's/Signed caf/Forged caf/' signed.eml
  "$B/pgpshow" -d signed.eml >out 2>&1
  grep -q 'BAD signature' out && ok || { bad "forged text not reported"; cat out; }
  printf 'Inline text\n' | gpg --batch --clearsign >clear.asc 2>/dev/null
  { printf 'Subject: inline\n\n'; cat clear.asc; } >inline.eml
  "$B/pgpshow" -d inline.eml >out 2>&1
  grep -q 'Good signature' out && grep -q '^Inline text$' out && ok || { bad "inline"; cat out; }
fi
finish
