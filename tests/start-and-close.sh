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
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work"
# The window manager runs its startup command once it manages the screen. Naming its check window
# on the root comes earlier, while it is still starting: a window asked to be shown then was seen
# never shown at all, on the first start in a fresh system, where the start takes long. The
# command is split as a shell would split it, but run without one: the path is quoted for it.
printf -v ready %q "$work/wm-ready"
openbox --startup "touch $ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
deadline=$((SECONDS + 60))
until [ -e "$work/wm-ready" ]; do
  if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
    cat "$work/openbox.log"
    echo "the window manager did not start"
    exit 1
  fi
  sleep 0.05
done
(cd "$work" && exec "$program") >"$work/log" 2>&1 &
app_pid=$!
# A fresh system builds its font cache at the first start, and the tests beside this one load
# the machine: the window has a minute to come.
window=
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  window=$(xdotool search --onlyvisible --name '^Varneska$' 2>/dev/null || true)
  window=${window%%$'\n'*}  # the first; head would end xdotool with SIGPIPE
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$window" ]; then
  cat "$work/log"
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "no window came within a minute; the windows named Varneska:"
    for id in $(xdotool search --name '^Varneska$' 2>/dev/null); do
      echo "$id $(xwininfo -id "$id" 2>/dev/null | grep -E 'Map State|geometry' | tr -s ' \n' ' ')"
    done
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
