# A private X server for the window tests: Xvfb on a free display, windows
# found by name, clicks and keys through xdotool (XTEST: real events), and
# screenshots.  Xvfb has no window manager: windows have no frames, and
# the keyboard focus follows the pointer.  The server hands a client its
# events in the order they came, so clicks and keys need no pause between
# them; what they make is waited for.  Source after common.sh.
#
#   x_start            skips the test (77) when Xvfb or xdotool is missing
#   x_why              the server's state, for a failure message
#   x_window TITLE     the id of a visible window whose name matches, waiting
#   x_gone TITLE       waits until no such window is visible
#   x_idle PID         waits until the client has read and handled every
#                      event it was sent: asleep, nothing unread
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
  local n
  read -r -t 60 n <"$fifo" || { cat "$WORK/xvfb.log"; skip "Xvfb did not start"; }
  export DISPLAY=:$n
  at_exit x_stop
  # The number comes when the server listens; a first client proves it.
  wait_for 30 xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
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

# Polled: "search --sync" waits for ever and trips over windows that go
# away while it looks.
x_visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep .; }
x_window() { wait_for 30 x_visible "$1"; }
x_invisible() { ! x_visible "$1" >/dev/null; }
x_gone() { wait_for 30 x_invisible "$1"; }

x_idle_now() {
  [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = S ] || return 1
  ss -xpH 2>/dev/null | awk -v p="pid=$1," 'index($0, p) && $3 > 0 { busy = 1 } END { exit busy }'
}
# Twice, a round trip to the server apart: a client between reading and
# handling is asleep only on a reply of its own, for a moment.
x_idle_twice() { x_idle_now "$1" && xdotool getdisplaygeometry >/dev/null && x_idle_now "$1"; }
x_idle() { wait_for 30 x_idle_twice "$1"; }
x_click() { xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; }
x_key() { xdotool key --delay 50 "$@"; }
x_type() { xdotool type --delay 30 "$*"; }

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
