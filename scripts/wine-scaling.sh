# The Windows programs at three display scalings (96, 144 and 192 dpi, 100, 150 and 200 %), and
# what the executables carry (their icon, no library from their own folder); sourced by
# scripts/test-wine.sh, which sets up the virtual screen, the wine prefix, the simulated device,
# the helpers (set_dpi, virtual_desktop, start_devsim, run_cli, ...) and wine-desktop.sh's
# (probe, expect_window, ...).
#
# The windows run in a wine desktop of their own, where wine draws frames and title bars as
# Windows does and the screenshots show them. At each scaling the view tests measure the windows
# through the system (every text against its control, the sizes against the dpi), and the desktop
# program is used from the keyboard alone while its windows are photographed into
# build/wine/scaling-DPI-*.png; with QV_UPDATE_DOCS=1 the ones at 144 dpi also go into docs/.

scaling_caption='Quorvane Holtek  (Версия 04.05.22)'

# The X window of the wine desktop, which takes the keyboard and is photographed.
wine_desktop_window() {
  local id
  id=$(x_window 'Wine desktop')
  [ -n "$id" ] || fail "no wine desktop on the X server: $(xwininfo -root -tree | grep -F '"' | head)"
  echo "$id"
}

# Gives the keyboard to the window as a user would, with a click on its title bar: wine's desktop
# hands the keys to the window it holds active, and a window that opened away from the pointer
# is not always that one.
use_keyboard_in() {  # caption
  local geometry width x y
  geometry=$(probe rect "$1") || fail "no \"$1\" window to click"
  IFS='x+' read -r width _ x y <<<"$geometry"
  xdotool windowfocus --sync "$desktop_window" 2>/dev/null || true
  xdotool mousemove --window "$desktop_window" $((x + width / 2)) $((y + 8 * dpi / 96)) click 1
  sleep 0.2
}

# The window with that caption as the screen shows it, into build/wine/scaling-DPI-NAME.png.
shoot_window() {  # dpi name caption
  local geometry
  geometry=$(probe rect "$3") || fail "no \"$3\" window to photograph"
  mkdir -p "$root/build/wine"
  # A moment for the window to finish painting.
  sleep 0.5
  import -window "$desktop_window" -crop "$geometry" +repage \
    "$root/build/wine/scaling-$1-$2.png" || fail "screenshot of \"$3\" at $1 dpi"
}

# Presses Tab (or the keys given) until the control with the keyboard focus in the window reads
# as given, at most eight times.
tab_to() {  # caption control-text [keys]
  local focused
  for _ in $(seq 8); do
    focused=$(probe typed "$1") || true
    [ "$focused" = "$2" ] && return 0
    xdotool key "${3:-Tab}"
    sleep 0.2
  done
  fail "the keyboard does not reach \"$2\" in \"$1\" at $dpi dpi (it is at \"$focused\")"
}

# The desktop program at one scaling, from the keyboard: a backup started with Tab and Space
# (its progress dialog and closing box photographed), the port chooser (photographed, COM7 picked
# with End and Enter), and a connection wait on the silent COM7 (photographed with its Cancel
# button) ended with Esc. Its folder holds a planted winmm.dll that must never be loaded.
desktop_scaled() {  # dpi
  dpi=$1
  local begin=$SECONDS
  local app="$work/Масштаб $dpi"
  mkdir -p "$app"
  cp "$gui" "$app/quorvane.exe"
  cp "$mingw/tests/win32/winmm.dll" "$app/"
  printf ' \r\n[RS232]\r\nPort=5\r\n' >"$app/quorvane.ini"
  set_dpi "$dpi"
  # 9600 baud: the backup takes a few seconds, long enough to photograph its progress.
  start_devsim --baud 9600
  (cd "$app" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winmm=n,b" exec wine quorvane.exe \
    >>"$work/app.log" 2>&1) &
  app_pid=$!
  pids+=($app_pid)
  expect_window "$scaling_caption" 60000 "quorvane.exe opened no window at $dpi dpi"
  desktop_window=$(wine_desktop_window)
  probe responsive "$scaling_caption" 300 >/dev/null || fail "the main window does not answer"
  shoot_window "$dpi" main-window "$scaling_caption"

  use_keyboard_in "$scaling_caption"
  tab_to "$scaling_caption" "Считать настройки из МК"
  xdotool key space
  expect_window "Progress..." 30000 "Space on the backup button started no job at $dpi dpi"
  sleep 1.5
  shoot_window "$dpi" progress-dialog "Progress..."
  expect_window Information 120000 "no closing box after the backup at $dpi dpi"
  shoot_window "$dpi" message-box Information
  [[ $(probe text Information) == "Настройки сохранены в файл 20"* ]] ||
    fail "the box after the backup says \"$(probe text Information)\""
  xdotool key Return
  # Generous limits: on a loaded machine wine may take seconds to tear the windows down.
  expect_gone Information 30000
  expect_gone "Progress..." 30000 "the progress dialog stays after the backup"

  # The С, О and М of the button's text are Cyrillic.
  tab_to "$scaling_caption" "Выбрать СОМ-порт" shift+Tab
  xdotool key space
  expect_window "Выбор номера порта" 30000 "Space on the port button opened no chooser"
  shoot_window "$dpi" port-chooser "Выбор номера порта"
  xdotool key End Return
  expect_gone "Выбор номера порта" 10000

  tab_to "$scaling_caption" "Считать настройки из МК"
  xdotool key space
  expect_window "Progress..." 30000 "no connection wait on COM7"
  shoot_window "$dpi" connection-wait "Progress..."
  xdotool key Escape
  expect_gone "Progress..." 15000 "Esc did not end the connection wait at $dpi dpi"
  no_window_within Error 2000 "an error box came after Esc"

  close_app
  stop_devsim
  grep -qx 'Port=7' <(sed 's/\r$//' "$app/quorvane.ini") ||
    fail "the chooser's COM7, picked from the keyboard, is not in the ini file"
  [ ! -e "$app/planted-winmm-loaded" ] ||
    fail "quorvane.exe loaded the winmm.dll planted in its folder"
  if [ "$dpi" = 144 ] && [ "${QV_UPDATE_DOCS:-0}" = 1 ]; then
    for shot in main-window progress-dialog message-box port-chooser connection-wait; do
      cp "$root/build/wine/scaling-144-$shot.png" "$root/docs/wine-144dpi-$shot.png"
    done
  fi
  echo "$dpi dpi: Tab reached the job and port buttons, Space started them, Esc ended the" \
    "connection wait; the windows are in build/wine/scaling-$dpi-*.png ($((SECONDS - begin)) s)"
}

scaling_cases() {
  pty_port silent 7 OPEN:/dev/null,wronly -u
  virtual_desktop on
  # The view tests at 96 dpi are the units part's.
  for dpi in 144 192; do
    local begin=$SECONDS
    set_dpi "$dpi"
    local log=$work/win32_view_tests.$dpi.log
    (cd "$mingw/tests/win32" && QV_TEST_DPI=$dpi timeout 300 wine win32_view_tests.exe \
      --gtest_brief=1 >"$log" 2>&1) || { cat "$log"; fail "win32_view_tests.exe at $dpi dpi"; }
    echo "win32_view_tests.exe at $dpi dpi: $(grep -E '^\[  PASSED  \]' "$log")" \
      "($((SECONDS - begin)) s)"
  done
  for dpi in 96 144 192; do
    desktop_scaled "$dpi"
  done
  set_dpi 96
  virtual_desktop off
  rm -f "$dosdevices/com7"
}

# What the executables carry: the program's icon, every size Windows asks for; and nothing from
# their own folder: a winmm.dll planted beside the CLI is not loaded while the CLI, which asks
# the system's winmm for the 1 ms timer, talks to the device. Wine would prefer its own winmm in
# any case; the override makes it look for a file first, as Windows does for a library that is
# not on its list of known ones.
executables_cases() {
  local sizes
  for exe in "$gui" "$cli"; do
    sizes=$(probe icon "$exe") || fail "$(basename "$exe") carries no icon"
    [ "$sizes" = "16 20 24 32 40 48 64 96 128 256" ] ||
      fail "$(basename "$exe")'s icon has the sizes $sizes"
  done
  echo "both executables carry the program's icon in ten sizes, 16 to 256 pixels"

  local folder="$work/Загрузки"
  mkdir -p "$folder"
  cp "$cli" "$mingw/tests/win32/winmm.dll" "$folder/"
  start_devsim
  local status=0
  (cd "$folder" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winmm=n,b" WINEDEBUG=+loaddll \
    timeout 120 wine quorvane-cli.exe --port 5 identify) >"$work/loaddll.out" 2>&1 || status=$?
  stop_devsim
  [ "$status" = 0 ] || { cat "$work/loaddll.out"; fail "quorvane-cli.exe beside a planted winmm.dll"; }
  [ ! -e "$folder/planted-winmm-loaded" ] ||
    fail "quorvane-cli.exe loaded the winmm.dll planted in its folder"
  # It did load winmm, from the system's folder.
  grep -qi 'system32\\\\winmm.dll' "$work/loaddll.out" ||
    { grep -i winmm "$work/loaddll.out"; fail "quorvane-cli.exe did not load the system's winmm.dll"; }
  echo "a winmm.dll planted beside quorvane-cli.exe is passed over for the system's"
}
