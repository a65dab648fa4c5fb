#!/usr/bin/env bash
# Takes the README's pictures of the desktop program under Xvfb: the main window, the progress
# dialog while a settings backup runs against a slow simulated device, and step 3's question
# before it writes a settings file that differs from the device in three bytes.
#   scripts/screenshots.sh   writes docs/main-window.png, docs/progress-dialog.png and
#                            docs/restore-question.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

demo="$(mktemp -d /tmp/quorvane-shots.XXXXXX)"
# shellcheck source=scripts/demo-lib.sh
source scripts/demo-lib.sh
[ -x "$bin/qt/quorvane" ] && [ -x "$bin/devsim/quorvane-devsim" ] || build_programs

display=":${QV_SCREEN:-97}"
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp &
xvfb_pid=$!
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_device
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# 9600 baud and 127 blocks: the backup takes a few seconds, long enough to be photographed.
start_device --baud 9600
prepare_desktop
# Its own runtime folder, so that a desktop program already running elsewhere does not stop it.
XDG_RUNTIME_DIR="$demo" "$demo/quorvane" &
app_pid=$!

window=
for _ in $(seq 100); do
  window="$(xdotool search --name 'Quorvane Holtek' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; exit 1; }
sleep 1
mkdir -p docs
import -window "$window" docs/main-window.png

# bGetParams lies at 16..393 × 152..177 in the window.
xdotool mousemove --window "$window" 200 164 click 1
progress=
for _ in $(seq 100); do
  progress="$(xdotool search --name '^Progress\.\.\.$' 2>/dev/null | head -n 1)" && [ -n "$progress" ] && break
  sleep 0.1
done
[ -n "$progress" ] || { echo "the progress dialog did not appear" >&2; exit 1; }
sleep 2
import -window "$progress" docs/progress-dialog.png

# The id of the first window whose name is the text, waited for up to 60 s.
wait_window() {  # name
  local id=
  for _ in $(seq 600); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)" && [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then
    echo "no \"$1\" window; on the screen:" >&2
    xwininfo -root -tree | grep -o '"[^"]*"' | sort -u >&2
    exit 1
  fi
  echo "$id"
}
# Presses a key in the window with that name, once it is there.
press_in() {  # name key
  local id
  id="$(wait_window "$1")"
  xdotool windowfocus --sync "$id" key "$2"
  for _ in $(seq 100); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
}
press_in Information Return
backup="$(ls "$demo"/*.prmz | head -n 1)"
# Two bytes of area 2 (from address 128) and one of area 3 (from 256) differ.
changed="$demo/changed.prmz"
cp "$backup" "$changed"
scripts/change-settings.sh "$changed" 130 131 300

# bSetParams lies at 416..793 × 152..177.
xdotool mousemove --window "$window" 600 164 click 1
press_in Confirm Return
dialog="$(wait_window Open)"
xdotool windowfocus --sync "$dialog" type --delay 20 "$changed"
xdotool key Return
wait_window Confirm >/dev/null
sleep 1
# The screen over the main window: the box is the program's own top-level window, centred on the
# screen above the progress dialog.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/restore-question.png
press_in Confirm Escape
echo "wrote docs/main-window.png, docs/progress-dialog.png and docs/restore-question.png"
