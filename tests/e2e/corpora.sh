#!/bin/bash
# Real folders from the shared corpora in the installed vekprog: the count
# of separator lines in the title (README: "From lines of 7 or 8 words with
# a time"; folders whose first line is no separator are not folders for
# this reader), folders read in place, and the incoming mailbox's copy.
. "$(dirname "$0")/lib/common.sh"
need_shared corpora "the mail folders of corpora/mbox"
. "$(dirname "$0")/lib/ui.sh"
V="[VEK IBM-PC v2.1 PL63]"
MB=$SHARED/corpora/mbox

# Copied into the folders directory.
while read -r file count; do
  cp "$MB/$file" "$H/folders/corpus"
  ui_start "$FIX/empty.mbox" -a -f =corpus
  expect_row "$file" 1 "$(centred "Folder is '=corpus' with $count messages $V")"
  ui_exit
done <<'LIST'
mailbox-perl_mbox-src.mbox 45
mailbox-perl_mbox-win-crlf.mbox 45
mailutils_teaparty.mbox 95
ponymail_maven-dev-2017-11-mboxvm.mbox 317
LIST

# Read in place, through a link.
for f in mailbox-perl_mbox-win-crlf.mbox:45 ponymail_maven-dev-2017-11-mboxvm.mbox:317; do
  ln -sf "$MB/${f%%:*}" "$H/folders/corpus"
  ui_start "$FIX/one.mbox" -f =corpus
  expect_row "${f%%:*} in place" 1 "$(centred "Folder is '=corpus' with ${f##*:} messages $V")"
  ui_exit
done

# The incoming mailbox: its temporary copy is the mailbox byte for byte.
ui_start "$MB/mailutils_teaparty.mbox"
expect_row "incoming title" 1 "$(centred "Mailbox is '~/inbox' with 95 messages $V")"
expect_file "copy is the mailbox byte for byte" "$H/inbox" "$WORK/tmp/vek-$(id -u)/mbtester"
ui_exit
expect_file "mailbox untouched by the quick quit" "$MB/mailutils_teaparty.mbox" "$H/inbox"
finish
