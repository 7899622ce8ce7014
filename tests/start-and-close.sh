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
for tool in Xvfb openbox xdotool xwininfo; do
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
source "$(dirname "$0")/x-session.sh"
start_x_server "$work"
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work"
start_window_manager "$work"
(cd "$work" && exec "$program") >"$work/log" 2>&1 &
app_pid=$!
window=$(find_window Varneska "$app_pid" "$work/log") || exit 1
sleep 2
# Closed as a user would: the window activated, then Alt+F4. A key the virtual X server loses
# on a busy machine is given again every 10 s, as a user would, and said; a program that has not
# ended within a minute is a failure, told with what each of its threads waits in, rather than a
# test that waits until CTest's own limit.
closes=0
deadline=$((SECONDS + 60))
while kill -0 "$app_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
  if [ "$closes" -gt 0 ]; then
    # What the close before met, for the log: every window of that name, and which is active.
    echo "still running after close $closes; active window: $(xdotool getactivewindow 2>/dev/null || true);" \
      "windows named Varneska:"
    for id in $(xdotool search --name '^Varneska$' 2>/dev/null); do
      echo "  $id $(xwininfo -id "$id" 2>/dev/null | grep -E 'Map State|geometry' | tr -s ' \n' ' ')"
    done
  fi
  timeout 10 xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
  closes=$((closes + 1))
  again=$((SECONDS + 10))
  while kill -0 "$app_pid" 2>/dev/null && [ "$SECONDS" -lt "$again" ]; do
    sleep 0.05
  done
done
[ "$closes" -gt 1 ] && echo "the window was closed $closes times before the program ended"
if kill -0 "$app_pid" 2>/dev/null; then
  cat "$work/log"
  echo "the program had not ended a minute after its window was closed; its threads:"
  ps -eLo pid,tid,stat,wchan:32,comm | grep -E 'varneska|PID' || true
  exit 1
fi
status=0
wait "$app_pid" || status=$?
app_pid=
cat "$work/log"
echo "the program ended with status $status"
exit "$status"
