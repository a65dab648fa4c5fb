# The desktop program driven like a person under wine, sourced by scripts/test-wine.sh, which
# sets up the virtual screen, the wine prefix, the simulated device and the helpers used here.
# Clicks and keys go through xdotool as a user's would; window_probe.exe looks at the windows as
# the system sees them (their z-order, the keyboard focus, the texts of a box, whether the window
# answers and repaints).
#
# The program lives in a folder whose name holds Cyrillic letters and characters outside every
# ANSI code page, with its ini file beside it.

caption='Quorvane Holtek  (Версия 04.05.22)'
# The top-level error box's caption: the executable's name without its extension.
app_title=quorvane

# The middles of the buttons in the window's client area (the X window), from their design
# bounds: bRS232 8,32,393,25; bGetParams 16,152,377,25; bLoadProg 416,56,377,25;
# bSetParams 416,152,377,25.
declare -A button_at=(
  [bRS232]="204 44" [bGetParams]="204 164" [bLoadProg]="604 68" [bSetParams]="604 164"
)

# Its output goes through a file: a wine service that a program starts keeps its standard output,
# and a pipe would never see its end.
probe() {
  local status=0
  wine "$probe" "$@" >"$work/probe.out" 2>&1 || status=$?
  sed 's/\r$//' "$work/probe.out"
  return $status
}
expect_window() {  # caption [ms] what
  wine "$probe" wait "$1" "${2:-30000}" >/dev/null 2>&1 || fail "${3:-no \"$1\" window}"
}
expect_gone() {  # caption [ms] what
  wine "$probe" gone "$1" "${2:-30000}" >/dev/null 2>&1 || fail "${3:-\"$1\" stays open}"
}
no_window_within() {  # caption ms what
  if wine "$probe" wait "$1" "$2" >/dev/null 2>&1; then fail "$3"; fi
}

# The id of the first X window whose name holds the text, waited for up to 30 s; empty when
# none came.
x_window() {  # text
  local id=
  for _ in $(seq 150); do
    id=$(xwininfo -root -tree | grep -F "$1" | awk '{print $1}' | head -1) || true
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}

start_app() {  # folder
  # What wine itself says (a dialog that cannot read a volume label, ...) goes to a log.
  (cd "$1" && exec wine quorvane.exe >>"$work/app.log" 2>&1) &
  app_pid=$!
  pids+=($app_pid)
  expect_window "$caption" 60000 "quorvane.exe opened no window"
  # The X server may map the window a moment after the system has made it.
  app_window=$(x_window "\"$caption\"")
  [ -n "$app_window" ] || fail "the main window is not on the X server"
  # The caption as the X server has it: the wide text reached the screen whole.
  xprop -id "$app_window" _NET_WM_NAME | grep -qF "\"$caption\"" ||
    fail "the window's caption is not \"$caption\": $(xprop -id "$app_window" _NET_WM_NAME)"
  # A user clicks once the window is drawn and answers, its start-up done.
  probe responsive "$caption" 300 >/dev/null || fail "the main window does not answer after it opened"
}

# Closes the main window with WM_CLOSE, as its close button does.
close_app() {
  wine taskkill /im quorvane.exe >/dev/null 2>&1 || true
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid"
    fail "quorvane.exe did not close on WM_CLOSE"
  fi
  wait "$app_pid" || fail "quorvane.exe ended with an error"
}

# Gives the keyboard to the window with that caption, as a user's click on it would; the X
# server's focus may have stayed with a window that is gone.
focus() {  # caption
  local id
  id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) || true
  [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null || true
}

click() {  # button
  # shellcheck disable=SC2086
  xdotool mousemove --window "$app_window" ${button_at[$1]} click 1
}

# Types into the focused field of the window, checks what the field holds, and tries again when
# a character was lost on the way (xdotool types letters outside the keyboard map by remapping a
# key, which wine may see late).
type_into() {  # caption text
  focus "$1"
  for _ in 1 2 3; do
    xdotool key ctrl+a BackSpace
    xdotool type --delay 120 "$2"
    [ "$(probe typed "$1")" = "$2" ] && return 0
  done
  fail "could not type \"$2\" into \"$1\": it holds \"$(probe typed "$1")\""
}

# The program's windows on the screen and the texts of any box among them, for a failure's
# message.
on_screen() {
  local names
  names=$(xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": ("quorvane.exe".*/\1/p' |
    grep -v 'Default IME' | paste -sd '|') || true
  echo "$names"
  for box in Error Information Confirm "$app_title"; do
    [[ "|$names|" == *"|$box|"* ]] && echo "$box: $(probe text "$box")"
  done
  return 0
}

# With QV_WINE_SHOTS=1, the whole screen as a user sees it goes into build/wine/screen-N-NAME.png
# at each box, to look at.
shots=0
shoot_screen() {  # name
  [ "${QV_WINE_SHOTS:-0}" = 1 ] || return 0
  shots=$((shots + 1))
  mkdir -p "$root/build/wine"
  sleep 0.5
  import -window root "$root/build/wine/screen-$shots-$1.png" || fail "screenshot at the \"$1\" box"
}

# The box is up, above the progress dialog and owned by it, with the keyboard focus; its text
# begins as given. Enter closes it.
answer_box() {  # box-caption text-start [over-progress]
  expect_window "$1" 120000 "no \"$1\" box; on the screen: $(on_screen)"
  if [ "${3:-}" = over-progress ]; then
    probe above "$1" "Progress..." >&2 || fail "the \"$1\" box is not above the progress dialog"
  fi
  shoot_screen "$1"
  local text
  text=$(probe text "$1")
  [[ $text == "$2"* ]] || fail "the \"$1\" box says \"$text\", not \"$2...\""
  focus "$1"
  xdotool key Return
  expect_gone "$1" 10000
}

# Run A: opens in the English locale, backs up from its button (the box above the progress
# dialog), a second copy ends at once, and the close writes the ini file beside the program.
desktop_smoke() {  # folder
  LANG=C.UTF-8 start_app "$1"
  click bGetParams
  answer_box Information "Настройки сохранены в файл 20" over-progress
  expect_gone "Progress..." 10000 "the progress dialog stays after the backup"
  local backup
  backup=$(ls "$1"/*.prmz 2>/dev/null | head -1) || true
  [ -n "$backup" ] || fail "the backup from the button wrote no settings file beside the program"
  [ "$(stat -c %s "$backup")" = 4066 ] || fail "the backup from the button is not 4066 bytes"

  local begin=$SECONDS status=0
  (cd "$1" && timeout 60 wine quorvane.exe) || status=$?
  [ "$status" = 0 ] || fail "the second copy ended with $status"
  [ $((SECONDS - begin)) -lt 15 ] || fail "the second copy did not end at once"
  [ "$(xwininfo -root -tree | grep -cF "\"$caption\"")" = 1 ] || fail "a second window opened"
  kill -0 "$app_pid" 2>/dev/null || fail "the first copy ended with the second"

  close_app
  for section in '[RS232]' '[Common]' '[MainWindow]'; do
    grep -qF "$section" "$1/quorvane.ini" || fail "the close sequence wrote no $section"
  done
  echo "LANG=C.UTF-8: opens as \"$caption\", backs up from its button (the box above the" \
    "progress dialog), a second copy ends, closes and writes its ini file"
}

# Run B, in the Russian locale: the three jobs from their buttons, the file dialogs answered by
# typing; the port chooser with automatic search off; Esc during the connection wait.
desktop_jobs() {  # folder rom
  rm -f "$1"/*.prmz
  LANG=ru_RU.UTF-8 start_app "$1"
  click bGetParams
  answer_box Information "Настройки сохранены в файл 20" over-progress
  local backup
  backup=$(ls "$1"/*.prmz | head -1)

  # The file dialog is the system's: its caption is in the system's language.
  click bLoadProg
  expect_window Открыть 30000 "no file dialog for the firmware"
  type_into Открыть "$(winpath "$2")"
  xdotool key Return
  answer_box Information "Загрузка окончена." over-progress
  # Before its first page the upload copied the device's settings into the folder of safety
  # copies beside the program: the same bytes as the backup made from the button just before.
  local copy
  copy=$(ls "$1"/safety-copies/*.prmz 2>/dev/null | tail -1) || true
  [ -n "$copy" ] || fail "the upload from the button wrote no safety copy beside the program"
  cmp -s "$copy" "$backup" || fail "the upload's safety copy differs from the backup of the device"

  # Step 3 reads the device's areas and says what it will change before it writes: the backup
  # is what the device holds (the upload left the areas as they were), and Enter says Yes.
  rm -f "$work/restored.bin"
  click bSetParams
  answer_box Confirm "Отключите МК от USB."
  expect_window Открыть 30000 "no file dialog for the settings"
  type_into Открыть "$(winpath "$backup")"
  xdotool key Return
  answer_box Confirm "Настройки МК уже совпадают с файлом. Записать всё равно?" over-progress
  answer_box Information "Настройки записаны в МК" over-progress
  [ -s "$work/restored.bin" ] || fail "the restore from the button stored nothing in the device"
  desktop_question "$1" "$backup"

  # The chooser lists the ports that exist now: COM5 and COM7, the last. End picks it, Enter
  # presses OK.
  click bRS232
  expect_window "Выбор номера порта" 30000 "no port chooser"
  focus "Выбор номера порта"
  xdotool key End Return
  expect_gone "Выбор номера порта" 10000

  # COM7 answers nothing: the job waits for the device until Esc presses Cancel, and ends
  # without a message.
  click bGetParams
  expect_window "Progress..." 30000 "no progress dialog for the connection wait"
  focus "Progress..."
  xdotool key Escape
  expect_gone "Progress..." 15000 "Esc did not end the connection wait"
  no_window_within Error 3000 "an error box came after Esc"
  no_window_within Information 1 "an information box came after Esc"

  close_app
  grep -qx 'Port=7' <(sed 's/\r$//' "$1/quorvane.ini") ||
    { cat "$1/quorvane.ini"; fail "the ini file does not hold Port=7 after the chooser"; }
  echo "LANG=ru_RU.UTF-8: backup, upload (its safety copy the backup's bytes) and restore from" \
    "their buttons (paths typed into the file dialogs), the restore's question (Yes when the" \
    "device holds the file already; the areas and bytes a changed file would change, No writing" \
    "nothing), COM7 from the chooser kept as Port=7, Esc ends the connection wait silently"
}

# Step 3 with a file that differs from the device in two bytes of area 2 and one of area 3: the
# question over the progress dialog names them, and No (Esc) ends the job with nothing written.
desktop_question() {  # folder backup
  local changed="$1/изменённые настройки.prmz"
  cp "$2" "$changed"
  "$root/scripts/change-settings.sh" "$changed" 130 131 300
  rm -f "$work/restored.bin"
  click bSetParams
  answer_box Confirm "Отключите МК от USB."
  expect_window Открыть 30000 "no file dialog for the settings"
  type_into Открыть "$(winpath "$changed")"
  xdotool key Return
  expect_window Confirm 120000 "no question before the restore wrote; on the screen: $(on_screen)"
  probe above Confirm "Progress..." >&2 || fail "the question is not above the progress dialog"
  shoot_screen question
  local text
  text=$(probe text Confirm)
  [ "$text" = "Будут изменены области 2, 3 (3 байта). Записать?" ] ||
    fail "the question before the restore says \"$text\""
  focus Confirm
  xdotool key Escape
  expect_gone Confirm 10000
  expect_gone "Progress..." 10000 "the progress dialog stays after No"
  no_window_within Information 2000 "a closing message came after No"
  [ ! -e "$work/restored.bin" ] || fail "the restore wrote the settings after No"
  rm -f "$changed"
}

# Run C: the device pulled mid-restore. The window keeps answering and repainting while the job
# waits on the failed port, and the link's text reaches the top-level error box.
desktop_unplug() {  # folder
  LANG=ru_RU.UTF-8 start_app "$1"
  local backup
  backup=$(ls "$1"/*.prmz | head -1)
  click bSetParams
  answer_box Confirm "Отключите МК от USB."
  expect_window Открыть 30000 "no file dialog for the settings"
  type_into Открыть "$(winpath "$backup")"
  xdotool key Return
  answer_box Confirm "Настройки МК уже совпадают с файлом." over-progress
  # The device goes at its first area write (its log says so); the link's waits on the failed
  # port that follow last seconds, and the window must answer and repaint all through them.
  local gone=
  for _ in $(seq 300); do
    grep -q 'unplugged' "$work/devsim.out" && gone=1 && break
    sleep 0.1
  done
  [ -n "$gone" ] || fail "the simulated device was not pulled during the restore"
  probe responsive "$caption" 4000 ||
    fail "the main window stopped answering or repainting while the link waited on the pulled device"
  expect_window "$app_title" 120000 "no top-level error box after the device was pulled"
  shoot_screen "$app_title"
  local text
  text=$(probe text "$app_title")
  [ "$text" = "RS232. Нет связи. Проверьте правильность соединения PC и устройства." ] ||
    fail "the top-level box says \"$text\", not the link's text"
  xdotool key Return
  expect_gone "$app_title" 10000
  close_app
  echo "a device pulled mid-restore: the window kept repainting and the top-level box shows the" \
    "link's text"
}

# Run D: a copy in a folder the user cannot write, with no ini file beside it, keeps its ini file
# in %APPDATA%\Quorvane and backs up into Documents\Quorvane, which it makes; nothing is written
# beside it. (Before, step 1 read all 127 blocks and then could not write the file.)
desktop_unwritable() {  # folder
  local folder=$1
  mkdir -p "$folder"
  cp "$gui" "$folder/quorvane.exe"
  unwritable+=("$folder")
  chmod a-w "$folder"
  if [ "$(id -u)" = 0 ]; then chattr +i "$folder" 2>/dev/null || true; fi
  if touch "$folder/.probe" 2>/dev/null; then
    rm -f "$folder/.probe"
    echo "(a folder without write permission cannot be made here: that case is left out)"
    return 0
  fi
  # The user's known folders as this wine prefix names them. Wine links Documents to the Unix
  # home folder; the test's own folder stands in for it, so that nothing lands in a real home.
  local appdata documents
  appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
  documents=$(winepath -u "$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal 2>/dev/null |
    sed -n 's/^ *Personal *REG_SZ *//p' | tr -d '\r')" 2>/dev/null)
  [ -n "$appdata" ] && [ -n "$documents" ] || fail "no %APPDATA% or Documents in the wine prefix"
  if [ -L "$documents" ]; then
    rm "$documents"
    mkdir -p "$documents"
  fi
  mkdir -p "$appdata/Quorvane"
  printf ' \r\n[RS232]\r\nPort=5\r\n' >"$appdata/Quorvane/quorvane.ini"

  LANG=ru_RU.UTF-8 start_app "$folder"
  click bGetParams
  answer_box Information "Настройки сохранены в файл 20" over-progress
  close_app
  local backup
  backup=$(ls "$documents/Quorvane"/*.prmz 2>/dev/null | head -1) || true
  [ -n "$backup" ] || fail "the backup of a copy in an unwritable folder is not in Documents\\Quorvane"
  [ "$(stat -c %s "$backup")" = 4066 ] || fail "that backup is not 4066 bytes"
  grep -qF '[MainWindow]' "$appdata/Quorvane/quorvane.ini" ||
    fail "the close sequence wrote no [MainWindow] into %APPDATA%\\Quorvane\\quorvane.ini"
  [ "$(ls -A "$folder")" = quorvane.exe ] || fail "something was written beside the program: $(ls -A "$folder")"
  echo "a copy in an unwritable folder: its ini file in %APPDATA%\\Quorvane, its backup in" \
    "Documents\\Quorvane, nothing beside it"
}

# Run E: a settings store that does not answer. The upload cannot make its safety copy and asks
# whether to go on without one; No (Esc) ends the job, and nothing but Identify and the failed
# reads reached the device.
desktop_no_copy() {  # folder rom
  local copies
  copies=$(ls "$1"/safety-copies 2>/dev/null | wc -l)
  LANG=ru_RU.UTF-8 start_app "$1"
  click bLoadProg
  expect_window Открыть 30000 "no file dialog for the firmware"
  type_into Открыть "$(winpath "$2")"
  xdotool key Return
  expect_window Confirm 120000 "no question when the settings could not be read; on the screen: $(on_screen)"
  probe above Confirm "Progress..." >&2 || fail "the question is not above the progress dialog"
  shoot_screen Confirm
  local text
  text=$(probe text Confirm)
  [[ $text == "Не удалось сохранить копию настроек МК перед загрузкой прошивки: RS232. Нет связи."* ]] ||
    fail "the question says \"$text\""
  [[ $text == *"Продолжить без копии настроек?" ]] || fail "the question asks \"$text\""
  focus Confirm
  xdotool key Escape
  expect_gone Confirm 10000
  expect_gone "Progress..." 10000 "the progress dialog stays after No"
  no_window_within Error 2000 "an error box came after No"
  no_window_within Information 1 "an information box came after No"
  local sent
  sent=$(sed -n 's/^#[0-9]* cmd=\([0-9]*\) .*/\1/p' "$work/devsim.out" | sort -u | paste -sd ' ')
  [ "$sent" = "1 5" ] || fail "after No the device received commands $sent, not only 1 and 5"
  [ "$(ls "$1"/safety-copies 2>/dev/null | wc -l)" = "$copies" ] ||
    fail "a safety copy was written although none could be read"
  close_app
  echo "a settings store that does not answer: the question names the reason, No leaves the" \
    "device with nothing but Identify and the failed reads"
}

# The picture for the README, in a wine desktop of its own so that wine draws the frame and the
# caption as Windows does.
desktop_screenshot() {  # folder
  (cd "$1" && exec wine explorer /desktop=quorvane,850x300 quorvane.exe) &
  local shot=$!
  pids+=($shot)
  # The program's windows live in that desktop, out of window_probe's sight: the X server's
  # window list tells when the desktop is up.
  local id
  id=$(x_window 'Wine desktop')
  [ -n "$id" ] || fail "no wine desktop for the screenshot"
  sleep 5
  # The picture goes under build/; QV_UPDATE_DOCS=1 also replaces the README's copy in docs/.
  mkdir -p "$root/build/wine"
  import -window "$id" "$root/build/wine/quorvane-wine.png" || fail "screenshot"
  if [ "${QV_UPDATE_DOCS:-0}" = 1 ]; then
    cp "$root/build/wine/quorvane-wine.png" "$root/docs/quorvane-wine.png"
  fi
  # Its window is in the other desktop, where WM_CLOSE from here does not reach: the process is
  # ended instead, and the desktop goes with its last program.
  wine taskkill /f /im quorvane.exe >/dev/null 2>&1 || true
  for _ in $(seq 100); do kill -0 "$shot" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$shot" 2>/dev/null; then fail "the wine desktop of the screenshot did not end"; fi
  # The wine session keeps that desktop's 850x300 as the screen's size: a program started after
  # it would be squeezed into it, its window cut at a higher resolution. A new session sees the
  # X server's screen again.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p >/dev/null 2>&1
}

desktop_cases() {
  local app="$work/Программа №1 ✓"
  mkdir -p "$app"
  cp "$gui" "$app/quorvane.exe"
  # The ini file names COM5, where the simulated device answers.
  printf ' \r\n[RS232]\r\nPort=5\r\n' >"$app/quorvane.ini"
  local rom="$work/Прошивки ✓/прошивка 4.5.rom"
  mkdir -p "$(dirname "$rom")"
  make_rom "$rom" 3
  pty_port silent 7 OPEN:/dev/null,wronly -u

  start_devsim --settings-out "$work/restored.bin"
  desktop_smoke "$app"
  desktop_jobs "$app" "$rom"
  desktop_unwritable "$work/Только чтение ✓"
  stop_devsim

  printf ' \r\n[RS232]\r\nPort=5\r\n' >"$app/quorvane.ini"
  start_devsim --log --fault unplug:cmd=7,replug-ms=0
  desktop_unplug "$app"
  stop_devsim

  start_devsim --log --fault silent:cmd=5
  desktop_no_copy "$app" "$rom"
  stop_devsim

  # The device link's cases (scripts/wine-link.sh).
  desktop_held_write "$app"
  desktop_deep_trace

  desktop_screenshot "$app"
}
