# A private X server for the window tests: Xvfb on a free display, windows
# found by name, clicks and keys through xdotool (XTEST: real events), and
# screenshots.  Xvfb has no window manager: windows have no frames, and
# the keyboard focus follows the pointer.  Source after common.sh.
#
#   x_start            skips the test (77) when Xvfb or xdotool is missing
#   x_why              the server's state, for a failure message
#   x_window TITLE     the id of a visible window whose name matches, waiting
#   x_gone TITLE       waits until no such window is visible
#   x_click WID X Y [BUTTON]   a click at X,Y (pixels) inside the window
#   x_key KEYS...      xdotool key names, to the window under the pointer
#   x_type TEXT
#   x_shot FILE.png    the whole screen
XPID=

x_start() {
  command -v Xvfb >/dev/null || skip "needs Xvfb (Debian xvfb)"
  command -v xdotool >/dev/null || skip "needs xdotool"
  local fifo=$WORK/.xdisplay
  mkfifo "$fifo"
  # -displayfd: Xvfb picks a free display and writes its number when ready.
  # -noreset: a server resets when its last client leaves, and a client
  # that connects during the reset is refused.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$fifo" >"$WORK/xvfb.log" 2>&1 &
  XPID=$!
  local n i
  read -r -t 10 n <"$fifo" || { cat "$WORK/xvfb.log"; skip "Xvfb did not start"; }
  export DISPLAY=:$n
  trap 'x_stop; rm -rf "$WORK"' EXIT
  # The number comes when the server listens; a first client proves it.
  for i in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  x_why
  echo "FAIL: Xvfb on $DISPLAY takes no clients"
  exit 1
}

# What the server's side says when a client could not connect.
x_why() {
  if kill -0 "$XPID" 2>/dev/null; then echo "Xvfb $XPID still runs on $DISPLAY"; else echo "Xvfb has ended"; fi
  tail -20 "$WORK/xvfb.log"
  ls -la /tmp/.X11-unix 2>&1 | head -5
}

x_stop() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  XPID=
}

x_window() {
  local id i
  # Polled: "search --sync" waits for ever and trips over windows that go
  # away while it looks.
  for i in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    if [ -n "$id" ]; then
      sleep 0.3  # the first drawing after mapping
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

x_gone() {
  local i
  for i in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

x_click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
  sleep 0.2
}
x_key() { xdotool key --delay 50 "$@"; sleep 0.2; }
x_type() { xdotool type --delay 30 "$*"; sleep 0.2; }

x_shot() {
  if command -v import >/dev/null; then
    import -window root "$1"
  else
    xwd -root -silent >"$1.xwd"
  fi
}

# du_x DU / du_y DU: dialog units to pixels with VEK_DIALOG_UNITS=W,H.
du_x() { echo $(( ($1 * ${DU_W:-6} + 2) / 4 )); }
du_y() { echo $(( ($1 * ${DU_H:-13} + 4) / 8 )); }
# du_centre X Y W H: the pixel centre of a control of the template.
du_centre() { echo "$(du_x $(( $1 + $3 / 2 ))) $(du_y $(( $2 + $4 / 2 )))"; }
