#!/usr/bin/env bash
# The desktop program's service button, the Qt program under Xvfb, driven as a field engineer
# would against the simulated device: the device holds settings of its own, the button is pressed
# and the firmware typed into the dialog; the device is pulled when the program asks (ten seconds
# after the upload's end, once the countdown is over) and plugged back in, coming back
# factory-fresh from the upload's reset; at the end it holds its own settings again. Then a device
# that never comes back: Esc in the wait. At 96 and at 144 dpi (Qt's scale factor 1.5), each stage
# photographed: the main window with the progress dialog over it, and each box.
#   scripts/service-shots.sh   writes build/shots/service-DPI-STAGE.png; QV_UPDATE_DOCS=1 also
#                              docs/service-*.png (96 dpi) for the README
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

demo="$(mktemp -d /tmp/quorvane-service.XXXXXX)"
# shellcheck source=scripts/demo-lib.sh
source scripts/demo-lib.sh
[ -x "$bin/qt/quorvane" ] && [ -x "$bin/devsim/quorvane-devsim" ] || build_programs
shots="$root/build/shots"
mkdir -p "$shots"

# A free display of its own, so that other virtual screens on the machine are left alone.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$demo/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$demo/display" ] && break; sleep 0.1; done
display=":$(head -1 "$demo/display")"
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_device
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() {
  echo "service-shots: FAILED: $*" >&2
  exit 1
}

# The id of the first window whose name is the text, waited for up to the seconds given.
wait_window() {  # name [seconds]
  local id=
  for _ in $(seq $((${2:-60} * 10))); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)" && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no \"$1\" window; on the screen: $(xwininfo -root -tree | grep -o '"[^"]*"' | sort -u | paste -sd ' ')"
  echo "$id"
}

# The screen over the main window (the dialog and the boxes are centred over it), into
# build/shots/service-DPI-NAME.png.
shot() {  # name
  sleep 0.7
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local pad=$((HEIGHT / 2))
  import -window root -crop "${WIDTH}x$((HEIGHT + 2 * pad))+${X}+$((Y - pad))" +repage \
    "$shots/service-$dpi-$1.png" || fail "screenshot $1"
}

# The device's log line for a request with that command, waited for.
wait_request() {  # command [seconds]
  for _ in $(seq $((${2:-60} * 10))); do
    grep -q "cmd=$1 " "$demo/devsim.log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the device never received command $1"
}

# The simulator's factory settings with one byte of this device's own in each of the first two
# areas.
own_settings() {
  "$bin/devsim/quorvane-devsim" --link "$demo/factory" --settings-out "$demo/own.img" >/dev/null &
  local pid=$!
  for _ in $(seq 50); do [ -e "$demo/factory" ] && break; sleep 0.1; done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  printf '\x42' | dd of="$demo/own.img" bs=1 seek=70 conv=notrunc status=none
  printf '\x43' | dd of="$demo/own.img" bs=1 seek=130 conv=notrunc status=none
}

# The program with its service button pressed and the firmware typed into its dialog.
press_service() {
  rm -f "$demo"/*.prmz "$demo/devsim.log"
  start_device --log --settings "$demo/own.img" --settings-out "$demo/after.img" 2>"$demo/devsim.log"
  prepare_desktop
  XDG_RUNTIME_DIR="$demo" QT_SCALE_FACTOR="$scale" "$demo/quorvane" &
  app_pid=$!
  window="$(wait_window 'Quorvane Holtek  \(Версия 04.05.22\)')"
  sleep 1
  [ "$step" = 1 ] && shot main-window
  # The service button lies at 8..401 × 208..233 in the design's pixels.
  xdotool mousemove --window "$window" "$(echo "204 * $scale / 1" | bc)" \
    "$(echo "220 * $scale / 1" | bc)" click 1
  local dialog
  dialog="$(wait_window Open)"
  xdotool windowfocus --sync "$dialog" type --delay 20 "$demo/fw.rom"
  xdotool key Return
}

press_in() {  # window key
  xdotool windowfocus --sync "$(wait_window "$1")" key "$2"
}

end_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  stop_device
}

through_the_reset() {
  step=1
  press_service
  wait_request 6
  sleep 3
  shot countdown
  sleep 7.5
  shot unplug
  kill -USR1 "$devsim_pid"
  sleep 1.5
  shot unplugged
  kill -USR2 "$devsim_pid"
  sleep 3
  shot settle
  wait_window Information 60 >/dev/null
  shot done
  press_in Information Return
  end_app
  cmp -s "$demo/after.img" "$demo/own.img" || fail "the device does not hold its own settings at $dpi dpi"
  [ "$(stat -c %s "$(ls "$demo"/*.prmz | head -1)")" = 4066 ] || fail "no backup of 4066 bytes"
}

never_back() {
  step=2
  press_service
  wait_request 6
  sleep 10.5
  kill -USR1 "$devsim_pid"
  sleep 1.5
  press_in 'Progress\.\.\.' Escape
  wait_window Error 30 >/dev/null
  shot esc-box
  press_in Error Return
  end_app
  [ "$(stat -c %s "$(ls "$demo"/*.prmz | head -1)")" = 4066 ] || fail "the backup is not kept after Esc"
}

make_firmware "$demo/fw.rom"
own_settings
for dpi in 96 144; do
  scale=$(echo "scale=2; $dpi / 96" | bc)
  through_the_reset
  never_back
  echo "$dpi dpi: the device's settings kept through the upload's reset; Esc in the re-plug wait" \
    "ends with the box; the stages are in build/shots/service-$dpi-*.png"
done
if [ "${QV_UPDATE_DOCS:-0}" = 1 ]; then
  for name in countdown unplug done esc-box; do
    cp "$shots/service-96-$name.png" "docs/service-$name.png"
  done
fi
