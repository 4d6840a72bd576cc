#!/bin/bash
# A fatal signal still puts the terminal back to its normal mode.
. "$(dirname "$0")/lib/common.sh"
H=$WORK/home
make_home "$H"
cp "$SRC/data/demo/inbox.mbox" "$WORK/folder"
for sig in SIGTERM SIGHUP; do
  if (cd "$WORK" && env VEK="$E" HOME="$H" USER=tester TMPDIR="$WORK" \
      /usr/bin/python3 "$SRC/tests/e2e/lib/signal_restore.py" "$sig" -- \
      "$E/bin/vekprog" -u tester -f "$WORK/folder"); then ok; else bad "$sig restores the terminal"; fi
done
finish
