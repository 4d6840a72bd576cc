#!/bin/bash
# Privacy sends through GnuPG and mail forms, with the installed vekprog
# against the SMTP test server (lib/smtp_store.py) in a private network
# namespace; a throwaway GNUPGHOME holds the keys.
#   1. The default privacy type signs: the stored message verifies.
#   2. A type edited to encrypt, chosen with g: the stored message decrypts.
#   3. A signing key that does not exist: nothing is stored, back at the
#      Mailing Action menu, and forgetting it keeps the text.
#   4. A stale output file and a command that writes none: nothing stored.
#   5. A form made with <m>ake form, sent, shown in the pager, answered with
#      r and filled in at the terminal; the stored reply exact.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"
command -v gpg >/dev/null || skip "gpg is not installed (scripts/install-deps)"

. "$LIB/servers.sh"
SRV=$WORK/srv
export GNUPGHOME=$WORK/g
at_exit 'gpgconf --kill gpg-agent >/dev/null 2>&1'
mkdir -m 700 "$GNUPGHOME"
for uid in 'Tess Tester <tester@example.org>' 'Ann <ann@x.test>'; do
  gpg -q --batch --passphrase '' --quick-gen-key "$uid" future-default default never 2>/dev/null ||
    { echo "FAIL: no key for $uid"; exit 1; }
done
netns_up privacy
smtp_store "$SRV"

cat >>"$H/vek.rc" <<EOF
popserver = 127.0.0.1
fullname = Tess Tester
userlevel = 1
copy = OFF
forms = ON
privacycom1 = NO_SUCH_KEY
privacycmd1 = gpg_--batch_--clearsign_-u_nobody@nowhere.test_-o_%o_%i
privacycom2 = GPG_ENCRYPTED
privacycmd2 = gpg_--batch_-e_-a_-r_%t_-o_%o_%i
EOF
cp "$FIX/one.mbox" "$H/inbox"
chmod 600 "$H/inbox"

start() {
  "$TUI" stop "$UI_NAME" >/dev/null 2>&1
  (cd "$H" && "$TUI" start "$UI_NAME" -- ip netns exec "$NS" env -i PATH=/usr/bin:/bin TERM=xterm \
    VEK="$E" HOME="$H" MAIL="$H/inbox" USER=tester GNUPGHOME="$GNUPGHOME" \
    "$E/bin/vekprog" -u tester "$@")
  "$TUI" wait "$UI_NAME" '^Command:' >/dev/null || bad "vekprog did not start"
}
stored() { ls "$SRV"/*.env 2>/dev/null | wc -l; }
last() { ls "$SRV"/*.env 2>/dev/null | sort | tail -1 | sed 's/\.env$//'; }
body_of() { tr -d '\r' <"$1" | sed '1,/^$/d'; }
# compose TO SUBJECT MODE: up to the Mailing Action menu, one line of text.
compose() {
  ui_compose "$@"
  ui_wait "Enter message."
  ui_type "Text of $2"
  ui_keys Enter
  ui_type "."
  ui_keys Enter
  ui_wait "Mailing Action"
}

# 1. Sign with the default type.
start
compose "cat@z.test" "Signed" p
ui_keys s
ui_wait "Privacy Menu"
expect_row "current type" 12 "G) Current mode is PGP SIGNED ONLY"
expect_row "its command" 13 "             using gpg --clearsign -u %u -o %o %i"
ui_keys Enter
ui_wait "Press any key to return to VEK:"
ui_keys Space
ui_wait "Mail sent/queued!"
expect_eq "signed: stored" 1 "$(stored)"
body_of "$(last).eml" >"$WORK/signed.asc"
grep -q '^-----BEGIN PGP SIGNED MESSAGE-----' "$WORK/signed.asc" || bad "not clear-signed"
gpg -q --verify "$WORK/signed.asc" 2>/dev/null || bad "the signature does not verify"
grep -qx "Text of Signed" "$WORK/signed.asc" || bad "signed text missing"

# 2. Encrypt to the recipient's key: g twice from type 3 is type 2.
compose "ann@x.test" "Secret" ""
ui_keys p
ui_wait "Privacy Menu"
ui_keys g g
ui_wait "Current mode is GPG ENCRYPTED"
ui_keys Enter
ui_wait "Press any key to return to VEK:"
ui_keys Space
ui_wait "Mail sent/queued!"
expect_eq "encrypted: stored" 2 "$(stored)"
body_of "$(last).eml" >"$WORK/secret.asc"
grep -q "Text of Secret" "$WORK/secret.asc" && bad "plain text was sent"
expect_eq "decrypts" "Text of Secret" "$(gpg -q --decrypt "$WORK/secret.asc" 2>/dev/null)"

# 3. A key that does not exist: nothing goes, the menu comes back.
compose "cat@z.test" "Badkey" ""
ui_keys p
ui_wait "Privacy Menu"
ui_keys g g
ui_wait "Current mode is NO SUCH KEY"
ui_keys Enter
ui_wait "Privacy command failed"
ui_keys Space
ui_wait "Mailing Action"
expect_eq "bad key: nothing stored" 2 "$(stored)"
ui_keys f
ui_wait "Message kept"
kept=$(find "$WORK/tmp" -name tmpmail)
expect_eq "bad key: text kept" "Text of Badkey" "$(cat "$kept" 2>/dev/null)"

# 4. A stale output file, and a command that succeeds without writing one.
if [ -n "$kept" ]; then
  printf 'STALE TEXT\n' >"$(dirname "$kept")/privout.tmp"
fi
echo "privacycmd1 = true_%o" >>"$H/vek.rc"
ui_keys X
start
ui_compose "cat@z.test" "Stale" p
ui_wait "Enter message."
ui_type "Text of Stale"
ui_keys Enter
ui_type "."
ui_keys Enter
ui_wait "Mailing Action"
ui_keys s
ui_wait "Privacy Menu"
ui_keys g
ui_wait "Current mode is NO SUCH KEY"
ui_keys Enter
ui_wait "Privacy command wrote no output"
ui_keys Space
ui_wait "Mailing Action"
expect_eq "stale: nothing stored" 2 "$(stored)"
ui_keys p
ui_wait "Privacy Menu"
ui_keys q
ui_wait "Mail sent/queued!"
expect_eq "no privacy: plain text" "Text of Stale" "$(body_of "$(last).eml")"

# 5. A form: made, sent, shown, answered.
ui_compose "tester@example.org" "Order" ""
ui_wait "Enter message."
ui_type "Please fill in"
ui_keys Enter
ui_type "Name:          Age:   "
ui_keys Enter
ui_type "Comment:"
ui_keys Enter
ui_type "."
ui_keys Enter
ui_wait "Mailing Action"
ui_wait "ake form"
ui_keys m
ui_wait "dit form"
ui_keys s
ui_wait "Mail sent/queued!"
form=$(last).eml
tr -d '\r' <"$form" | grep -qx "Content-Type: mailform" || bad "no mailform header"
expect_eq "form body" "WIDTH=78
TYPE=SIMPLE
OUTPUT=TEXT
***
Please fill in
Name:          Age:   
Comment:
***" "$(body_of "$form")"
ui_keys X
{
  echo "From tester@example.org Sat Jan  1 10:00:00 1994"
  tr -d '\r' <"$form"
  echo
} >"$WORK/forms.mbox"
chmod 600 "$WORK/forms.mbox"
start -f "$WORK/forms.mbox"
ui_keys Enter
ui_wait "Please fill in"
ui_screen | grep -q "WIDTH=78" && bad "the pager shows the form layout"
ui_keys r
ui_wait "^Name:"
ui_type "Smith"
ui_keys Enter
ui_wait "^Age:"
ui_type "42"
ui_keys Enter
ui_wait "^Comment:"
ui_type "fine"
ui_keys Enter
ui_wait "Mailing Action"
ui_keys s
# The pager's redraw follows at once: the stored message tells.
wait_for 60 eval '[ "$(stored)" = 5 ]'
expect_eq "reply: stored" 5 "$(stored)"
expect_eq "reply: to and subject" "To: tester@example.org (Tess Tester)
Subject: Re: Order" "$(tr -d '\r' <"$(last).eml" | grep -E '^(To|Subject):')"
expect_eq "reply: filled form" "Please fill in
Name: Smith     Age: 42 
Comment: fine$(printf '%66s' '')" "$(body_of "$(last).eml")"
ui_keys X

# 6. The extended message input: the mode f runs partread on the text.
printf 'attached bytes\n' >"$WORK/part.txt"
start
ui_compose "cat@z.test" "Part" f
ui_wait "File to send:"
ui_type "$WORK/part.txt"
ui_keys Enter
ui_wait "Mailing Action"
ui_keys s
ui_wait "Mail sent/queued!"
part=$(last).eml
tr -d '\r' <"$part" | grep -q "^Content-Type: text/plain" || bad "no part type"
expect_eq "the part" "attached bytes" "$(body_of "$part" | base64 -d 2>/dev/null)"
ui_keys X
finish
