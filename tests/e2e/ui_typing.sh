#!/bin/bash
# Typed UTF-8 (LANG=C.UTF-8) through the line editor and the builtin editor
# of the installed vekprog, checked where it ends up: the submitted message
# (a subject with a character erased by backspace, the body), the search
# pattern, an alias's full name (aliastxt) and an options field
# (the saved vek.rc).  Invalid sequences and the length limit are unit cases.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/ui.sh"

cat >>"$H/vek.rc" <<EOF
popserver = 127.0.0.1
smtpcommand = cp %F $WORK/submitted
copy = OFF
EOF
cat >"$WORK/in.mbox" <<'EOF'
From ann@example.org Sun Nov  1 10:01:00 2026
From: Ann <ann@example.org>
Subject: Plans
Date: Sun, 1 Nov 2026 10:01:00 +0000

One.

From bob@example.org Mon Nov  2 10:02:00 2026
From: Bob <bob@example.org>
Subject: Trip to Þórsmörk
Date: Mon, 2 Nov 2026 10:02:00 +0000

Two.

From cy@example.org Tue Nov  3 10:03:00 2026
From: Cy <cy@example.org>
Subject: Later
Date: Tue, 3 Nov 2026 10:03:00 +0000

Three.
EOF
cp "$WORK/in.mbox" "$H/inbox"
chmod 600 "$H/inbox"
(cd "$H" && "$TUI" start "$UI_NAME" -- env -i PATH=/usr/bin:/bin TERM=xterm LANG=C.UTF-8 \
  VEK="$E" HOME="$H" MAIL="$H/inbox" USER=tester "$E/bin/vekprog" -u tester -a)
ui_wait '^Command:'

# --- a subject and the builtin editor ---------------------------------------
ui_keys m
ui_wait "Send the message to:"
ui_type "joe@example.org"
ui_keys Enter
ui_wait "^Subject of message:"
ui_type "Café déjà vuü"
ui_keys BSpace
ui_wait "^Subject of message: Café déjà vu$"
ui_keys Enter
ui_wait "^Copies to:"
ui_keys Enter
ui_wait "normal,send with privacy:"
ui_keys Enter
ui_wait "Enter message."
ui_type "Bonjour René"
ui_keys Enter
ui_type "日本語のテキスト"
ui_keys BSpace BSpace Enter
ui_type "."
ui_keys Enter
ui_wait "Mailing Action"
ui_keys s
ui_wait "Mail sent/queued!"
# What others read: the subject as python's email decodes it (plain or
# encoded words), the body's bytes as typed.
expect_eq "subject as typed" "Café déjà vu" "$(python3 - "$WORK/submitted" <<'EOF'
import sys, email, email.policy
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
print(m["subject"])
EOF
)"
expect_eq "body as typed" "Bonjour René
日本語のテキ" "$(sed '1,/^\r\{0,1\}$/d' "$WORK/submitted" | tr -d '\r')"

# --- a search pattern ---------------------------------------------------------
ui_keys '='
ui_keys /
ui_wait "pattern"
ui_type "Þórsmörk"
ui_keys Enter
ui_wait '^-> .* 2 .*Trip to Þórsmörk'

# --- an alias's full name (names themselves are ASCII: the menu refuses others) ---------------------------------------------
ui_keys a
ui_wait "^Alias:"
ui_keys m
ui_wait "Enter alias name:"
ui_type "zoe"
ui_keys Enter
ui_wait "Enter full name for zoe:"
ui_type "Zoë Müller"
ui_keys Enter
ui_wait "Enter address for zoe:"
ui_type "zoe@example.org"
ui_keys Enter
ui_wait "\\(y/n\\)"
ui_keys y
ui_wait "^Alias:"
ui_keys r
ui_wait '^Command:'
expect_eq "alias as typed" "1" "$(grep -c '^zoe = Zoë Müller = zoe@example.org$' "$H/aliastxt")"

# --- an options field, saved ---------------------------------------------------
ui_keys o
ui_wait "^Y\\)our full name"
ui_keys y
ui_type "Zoë Müller"
ui_keys Enter
ui_wait "^Y\\)our full name *: Zoë Müller$"
ui_keys '>'
ui_wait "Options saved"
ui_keys i
ui_wait '^Command:'
expect_eq "options field as typed" "fullname = Zoë Müller" "$(grep '^fullname' "$H/vek.rc")"
ui_exit
finish
