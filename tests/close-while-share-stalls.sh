#!/usr/bin/env bash
# Starts the program in a virtual X server while a share it can see has stopped answering, so the
# drive list's look at the share is held, and closes its window as a user would: the program must
# end well before the share answers again, with status 0. The share (tests/fuse/stallfs.py) holds
# its calls for HELD seconds after the close; the program has half of that to end. Exits 77
# (skipped) without root and FUSE, Debian's python3-fusepy, Xvfb, openbox and xdotool.
#
#   close-while-share-stalls.sh PROGRAM SOURCE_FOLDER
set -euo pipefail
program=$1
source_folder=$2
held=20
if [ "$(id -u)" -ne 0 ] || [ ! -w /dev/fuse ]; then
  echo "skipped: mounting the share needs root and /dev/fuse"
  exit 77
fi
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || {
    echo "skipped: $tool is not installed"
    exit 77
  }
done
/usr/bin/python3 -c 'import fusepy' 2>/dev/null || {
  echo "skipped: Debian's python3-fusepy is not installed"
  exit 77
}
work=$(mktemp -d)
mkdir "$work/backing" "$work/share" "$work/control" "$work/home"
cleanup() {
  [ -n "${resume_pid:-}" ] && kill "$resume_pid" 2>/dev/null || true
  rm -f "$work/control/stall"
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  umount -l "$work/share" 2>/dev/null || true
  [ -n "${share_pid:-}" ] && kill "$share_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$source_folder/tests/fuse/stallfs.py" "$work/backing" "$work/share" \
  "$work/control" >"$work/share.log" 2>&1 &
share_pid=$!
outside=$(stat -c %d "$work")
deadline=$((SECONDS + 10))
until [ "$(stat -c %d "$work/share")" != "$outside" ]; do
  if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$share_pid" 2>/dev/null; then
    cat "$work/share.log"
    echo "skipped: the share could not be mounted"
    exit 77
  fi
  sleep 0.05
done
echo all >"$work/control/stall"

source "$source_folder/tests/x-session.sh"
start_x_server "$work"
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work"
start_window_manager "$work"

(cd "$work/home" && exec "$program") >"$work/log" 2>&1 &
app_pid=$!
window=$(find_window Varneska "$app_pid" "$work/log") || exit 1
# The drive list asks every volume at once: its look at the share is held from then on.
deadline=$((SECONDS + 30))
until [ "$(grep -c '^statfs$' "$work/control/log" 2>/dev/null || true)" -gt 0 ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "the program did not look at the share"
    exit 1
  fi
  sleep 0.05
done

# Closed as a user would: the window activated, then Alt+F4. The time counts from the first
# close; a key the virtual X server loses on a busy machine is given again every 2 s, as
# start-and-close.sh gives it, from the background, so that the look at the program goes on.
closed=$(date +%s%N)
# The share answers again after $held seconds, from now.
(sleep "$held" && rm -f "$work/control/stall") >/dev/null 2>&1 &
resume_pid=$!
ended=
closes=0
next_close=$closed
while [ $(($(date +%s%N) - closed)) -lt $((held * 1000000000)) ]; do
  if ! kill -0 "$app_pid" 2>/dev/null || [ "$(ps -o stat= -p "$app_pid" 2>/dev/null)" = Z ]; then
    ended=$(date +%s%N)
    break
  fi
  if [ "$(date +%s%N)" -ge "$next_close" ]; then
    (timeout 10 xdotool windowactivate --sync "$window" key alt+F4 >/dev/null 2>&1 || true) &
    closes=$((closes + 1))
    next_close=$(($(date +%s%N) + 2000000000))
  fi
  sleep 0.05
done
[ "$closes" -gt 1 ] && echo "the window was closed $closes times before the program ended"
status=0
wait "$app_pid" || status=$?
app_pid=
cat "$work/log"
if [ -z "$ended" ]; then
  echo "the program was still there when the share answered, $held s after its window closed"
  exit 1
fi
took=$(((ended - closed) / 1000000))
echo "the program ended $took ms after its window closed, with status $status; the share held its look for $held s"
if [ "$took" -ge $((held * 1000 / 2)) ]; then
  echo "that is not well before the share answered"
  exit 1
fi
exit "$status"
