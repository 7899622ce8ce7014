# shellcheck shell=bash
# Sourced by the scripts that drive the program in a real X server (plot-e2e.sh,
# start-and-close.sh): a virtual X server on a free display, and a window manager that has taken
# the screen. Each sets the pid its caller's clean-up kills.

# start_x_server WORK: Xvfb on the display it picks, exported as DISPLAY; sets xvfb_pid. The
# server must not reset when its last client leaves, as an X server does by default: a program
# started between two tests would meet a server that refuses it.
start_x_server() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local deadline=$((SECONDS + 60))
  until [ -s "$work/display" ]; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      cat "$work/xvfb.log"
      echo "the X server did not start"
      exit 1
    fi
    sleep 0.05
  done
  local display
  display=$(<"$work/display")
  export DISPLAY=":${display%%$'\n'*}"
}

# start_window_manager WORK [OPENBOX_ARGUMENTS...]: openbox, once it manages the screen; sets
# wm_pid. It runs its startup command then. Naming its check window on the root comes earlier,
# while it is still starting: a window asked to be shown then was seen never shown at all, on the
# first start in a fresh system, where the start takes long. The command is split as a shell
# would split it, but run without one: the path is quoted for it.
start_window_manager() {
  local work=$1
  shift
  local ready
  printf -v ready %q "$work/wm-ready"
  openbox "$@" --startup "touch $ready" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  local deadline=$((SECONDS + 60))
  until [ -e "$work/wm-ready" ]; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
      cat "$work/openbox.log"
      echo "the window manager did not start"
      exit 1
    fi
    sleep 0.05
  done
}

# find_window NAME PID LOG: prints the id of the first visible window named NAME. It has a
# minute to come: a fresh system builds its font cache at the first start, and the tests beside
# this one load the machine. Says at once, with the program's LOG, when PID has ended first.
find_window() {
  local name=$1 pid=$2 log=$3
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    local id
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null || true)
    id=${id%%$'\n'*}  # the first; head would end xdotool with SIGPIPE
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$log" >&2
  if kill -0 "$pid" 2>/dev/null; then
    echo "no window named $name appeared within a minute; the windows of that name:" >&2
    for id in $(xdotool search --name "^$name\$" 2>/dev/null); do
      echo "$id $(xwininfo -id "$id" 2>/dev/null | grep -E 'Map State|geometry' | tr -s ' \n' ' ')" >&2
    done
  else
    echo "the program ended before a window named $name appeared" >&2
  fi
  return 1
}
