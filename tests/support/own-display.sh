#!/usr/bin/env bash
# Runs a command on an X display of its own (a new Xvfb): test programs that drive the display's
# one pointer and keyboard can then run side by side. The server picks a free display number
# itself (-displayfd), so that parallel starts never race for one.
#
# The server has no shared-memory images (MIT-SHM): over them, Mesa 22's software rasteriser
# (llvmpipe through GLX) can write into a segment it already let go of when another client
# destroys the window while a frame is drawn (the window tests do, to see the app quit and
# save), and the app then dies in the driver's threads. Without them it puts its frames through
# the X connection, and nothing else the tests look at changes.
set -uo pipefail
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -extension MIT-SHM \
  3>"$dir/display" 2>"$dir/log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 1 300); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "own-display: Xvfb did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
