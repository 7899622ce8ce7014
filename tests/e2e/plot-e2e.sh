#!/usr/bin/env bash
# End to end in a real X server: starts the program in a folder with one data file, double-clicks
# the file in the file list with real mouse input, takes a screenshot of the plot window and
# compares its pixels with the picture the file must give. Then starts it again with the file
# named on its command line, which must show the same picture without any click, and copies the
# picture with Ctrl+C on the plot window: the X clipboard must hold that picture as a PNG.
# Last, under a window manager that centres new windows, as desktops do, a file on the command
# line that is missing: its error report must stand over the main window, not where the main
# window was before the window manager placed it. And without any display at all, the picture
# written by --save, and by --save-to for three files, must be that picture too.
#
#   plot-e2e.sh VARNESKA_BINARY
set -euo pipefail

binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool import convert xclip python3 openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

work=$(mktemp -d -t varneska-e2e.XXXXXX)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/e2e_picture.py" write "$work/data/picture.txt"

source "$here/../x-session.sh"
start_x_server "$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

(cd "$work/data" && exec "$binary") >"$work/app.log" 2>&1 &
app_pid=$!

form1=$(find_window Varneska "$app_pid" "$work/app.log")
eval "$(xdotool getwindowgeometry --shell "$form1")"
# File1 stands at (152, 48) in the main window; its only entry is the first line. The list may be
# filled a moment after the window is shown, on a busy machine: the double-click is made again
# until the plot window comes, for a minute.
xdotool mousemove $((X + 180)) $((Y + 58))
deadline=$((SECONDS + 60))
form2=
while [ -z "$form2" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do
  xdotool click --repeat 2 --delay 80 1
  for _ in $(seq 40); do
    form2=$(xdotool search --onlyvisible --name '^Form2$' 2>/dev/null || true)
    form2=${form2%%$'\n'*}
    [ -n "$form2" ] && break
    sleep 0.05
  done
done
[ -n "$form2" ] || form2=$(find_window Form2 "$app_pid" "$work/app.log")
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.25
  import -window "$form2" -depth 8 "$work/form2.ppm" 2>/dev/null || continue
  if python3 "$here/e2e_picture.py" check "$work/form2.ppm" >"$work/check.log" 2>&1; then
    cat "$work/check.log"
    matched=1
    break
  fi
done
if [ -z "${matched:-}" ]; then
  echo "the plot window never showed the expected picture:"
  cat "$work/check.log"
  exit 1
fi
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# The file on the command line: the picture appears with no click at all.
(cd "$work" && exec "$binary" data/picture.txt) >"$work/app.log" 2>&1 &
app_pid=$!
form2=$(find_window Form2 "$app_pid" "$work/app.log")
shown=
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.25
  import -window "$form2" -depth 8 "$work/form2.ppm" 2>/dev/null || continue
  if python3 "$here/e2e_picture.py" check "$work/form2.ppm" >"$work/check.log" 2>&1; then
    echo "started with the file named: $(cat "$work/check.log")"
    shown=1
    break
  fi
done
if [ -z "$shown" ]; then
  echo "started with the file named, the plot window never showed the expected picture:"
  cat "$work/check.log"
  exit 1
fi

# Ctrl+C on the plot window puts the picture on the clipboard, read back as PNG.
xdotool windowfocus --sync "$form2"
xdotool key --clearmodifiers ctrl+c
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.25
  if xclip -selection clipboard -t image/png -o >"$work/clip.png" 2>/dev/null && [ -s "$work/clip.png" ]; then
    convert "$work/clip.png" -depth 8 "$work/clip.ppm"
    if python3 "$here/e2e_picture.py" check "$work/clip.ppm" >"$work/check.log" 2>&1; then
      echo "clipboard: $(cat "$work/check.log")"
      clipped=1
      break
    fi
  fi
done
if [ -z "${clipped:-}" ]; then
  echo "the clipboard never held the expected picture:"
  cat "$work/check.log" 2>/dev/null || true
  exit 1
fi
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# A missing file on the command line, under a window manager that centres new windows.
cat >"$work/openbox.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>Smart</policy><center>yes</center></placement>
</openbox_config>
XML
start_window_manager "$work" --config-file "$work/openbox.xml"
(cd "$work" && exec "$binary" data/missing.txt) >"$work/app.log" 2>&1 &
app_pid=$!
# Both the main window and the report are titled Varneska; the report is the one that is not
# 312 x 253.
# The window manager places the report as it is shown: its place is read again until it stands
# over the main window, for a minute, and the last place read is what a failure shows.
over=
deadline=$((SECONDS + 60))
while [ -z "$over" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do
  sleep 0.05
  ids=$(xdotool search --onlyvisible --name '^Varneska$' 2>/dev/null || true)
  main= report=
  for id in $ids; do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if [ "$WIDTH" = 312 ] && [ "$HEIGHT" = 253 ]; then main="$X $Y $WIDTH $HEIGHT"; else report="$X $Y $WIDTH $HEIGHT"; fi
  done
  [ -n "$main" ] && [ -n "$report" ] || continue
  read -r mx my mw mh <<<"$main"
  read -r rx ry rw rh <<<"$report"
  cx=$((rx + rw / 2)) cy=$((ry + rh / 2))
  if [ "$cx" -ge "$mx" ] && [ "$cx" -le $((mx + mw)) ] && [ "$cy" -ge "$my" ] && [ "$cy" -le $((my + mh)) ]; then
    over=1
  fi
done
if [ -z "${main:-}" ] || [ -z "${report:-}" ]; then
  echo "the main window and its error report did not both appear (windows: ${ids:-none})"
  cat "$work/app.log"
  exit 1
fi
if [ -z "$over" ]; then
  echo "the error report stands at ${rx},${ry} (${rw} x ${rh}), not over the main window at ${mx},${my} (${mw} x ${mh})"
  exit 1
fi
echo "error report for a file on the command line: centred at ${cx},${cy}, over the main window at ${mx},${my} (${mw} x ${mh})"

# Pictures without windows, with no display variable at all.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
mkdir -p "$work/pictures"
for name in second third; do
  cp "$work/data/picture.txt" "$work/data/$name.txt"
done
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$binary" --save "$work/saved.png" \
  "$work/data/picture.txt"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$binary" --save-to pictures data/picture.txt data/second.txt data/third.txt)
for png in "$work/saved.png" "$work/pictures/picture.png" "$work/pictures/second.png" \
  "$work/pictures/third.png"; do
  convert "$png" -depth 8 "$work/saved.ppm"
  if ! python3 "$here/e2e_picture.py" check "$work/saved.ppm" >"$work/check.log" 2>&1; then
    echo "$png, written without a display, is not the expected picture:"
    cat "$work/check.log"
    exit 1
  fi
done
echo "without a display: --save and --save-to of three files wrote the expected picture"
