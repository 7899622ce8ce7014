#!/usr/bin/env bash
# Starts the program in a virtual X server with a window manager and no session bus, as on a
# machine without a desktop session, and closes its window after 2 s as a user would: the
# program must end with status 0. In the sanitizer build this holds it to its leak check, where
# the system's libraries keep memory of their own without a session bus. Exits 77 (skipped)
# without Xvfb, openbox and xdotool.
#
#   start-and-close.sh PROGRAM
set -euo pipefail
program=$1
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || {
    echo "skipped: $tool is not installed"
    exit 77
  }
done
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work"
openbox >/dev/null 2>&1 &
wm_pid=$!
# The window manager has taken the screen once it names its check window on the root; a window
# shown before that is not managed, and could not be closed as a user closes it.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
(cd "$work" && exec "$program") >"$work/log" 2>&1 &
app_pid=$!
# A fresh system builds its font cache at the first start, and the tests beside this one load
# the machine: the window has a minute to come.
window=
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  window=$(xdotool search --onlyvisible --name '^Varneska$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$window" ]; then
  cat "$work/log"
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "no window came within a minute"
  else
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    echo "the program ended with status $status before its window came"
  fi
  exit 1
fi
sleep 2
timeout 10 xdotool windowactivate --sync "$window" key alt+F4
status=0
wait "$app_pid" || status=$?
app_pid=
cat "$work/log"
echo "the program ended with status $status"
exit "$status"
