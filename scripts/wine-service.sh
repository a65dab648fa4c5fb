# shellcheck shell=bash
# The desktop program's service button under wine, driven as a field engineer would, sourced by
# scripts/test-wine.sh (part service) after wine-desktop.sh and wine-scaling.sh, whose helpers
# (probe, expect_window, expect_gone, no_window_within, type_into, tab_to, wine_desktop_window,
# set_dpi, virtual_desktop, start_devsim, make_rom, winpath, ...) it uses.
#
# The simulated device holds settings of its own and resets them when an upload ends, as the real
# one does: pulled when the program asks and plugged back in, it comes back factory-fresh. Each
# case runs at 96 and at 144 dpi in a wine desktop of its own, and every stage is photographed
# into build/wine/service-DPI-CASE-STAGE.png.

service_caption='Quorvane Holtek  (Версия 04.05.22)'

# The dialog's label once it begins with the text, waited for; the label then.
wait_label() {  # text [seconds]
  local label=
  for _ in $(seq $((${2:-60} * 4))); do
    label=$(probe text "Progress..." 2>/dev/null) || true
    [[ $label == "$1"* ]] && return 0
    sleep 0.25
  done
  fail "the progress dialog never said \"$1\"; it says \"$label\"; on the screen: $(on_screen)"
}

# The window with that caption as the screen shows it, into build/wine/service-DPI-NAME.png.
service_shot() {  # name caption
  local geometry
  geometry=$(probe rect "$2") || fail "no \"$2\" window to photograph"
  mkdir -p "$root/build/wine"
  sleep 0.3
  import -window "$desktop_window" -crop "$geometry" +repage \
    "$root/build/wine/service-$dpi-$1.png" || fail "screenshot of \"$2\" at $dpi dpi"
}

# The box with that caption, photographed; its text begins as given; Enter closes it.
service_box() {  # shot caption text-start
  expect_window "$2" 120000 "no \"$2\" box; on the screen: $(on_screen)"
  service_shot "$1" "$2"
  local text
  text=$(probe text "$2")
  [[ $text == "$3"* ]] || fail "the \"$2\" box says \"$text\", not \"$3...\""
  xdotool key Return
  # Gone, or followed by another box of the same caption.
  for _ in $(seq 120); do
    [ "$(probe text "$2" 2>/dev/null)" = "$text" ] || return 0
    sleep 0.25
  done
  fail "the \"$2\" box \"$text\" stays open"
}

# The simulator's settings memory as it starts, with settings of this device's own: the factory
# image with one byte changed in each of the first two areas (from 64 and from 128).
own_settings() {  # file
  "$devsim" --link "$work/factory" --settings-out "$1" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 50); do [ -e "$work/factory" ] && break; sleep 0.1; done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  printf '\x42' | dd of="$1" bs=1 seek=70 conv=notrunc status=none
  printf '\x43' | dd of="$1" bs=1 seek=130 conv=notrunc status=none
}

# The program in its folder on COM5, which follows the simulator's link, and one of its buttons
# pressed from the keyboard.
service_press() {  # folder button-text
  ln -sfn "$work/devsim" "$dosdevices/com5"
  (cd "$1" && LANG=ru_RU.UTF-8 exec wine quorvane.exe >>"$work/app.log" 2>&1) &
  app_pid=$!
  pids+=($app_pid)
  expect_window "$service_caption" 60000 "quorvane.exe opened no window at $dpi dpi"
  desktop_window=$(wine_desktop_window)
  probe responsive "$service_caption" 300 >/dev/null || fail "the main window does not answer"
  use_keyboard_in "$service_caption"
  tab_to "$service_caption" "$2"
  xdotool key space
}

# The program in a fresh folder at the scaling, its service button pressed from the keyboard and
# the firmware typed into its dialog. COM5 follows the simulator's link across the re-plug.
service_start() {  # folder rom
  rm -rf "$1"
  mkdir -p "$1"
  cp "$gui" "$1/quorvane.exe"
  printf ' \r\n[RS232]\r\nPort=5\r\n' >"$1/quorvane.ini"
  service_press "$1" "Обновить прошивку с сохранением настроек"
  expect_window Открыть 30000 "the service button opened no firmware dialog"
  type_into Открыть "$(winpath "$2")"
  xdotool key Return
}

# The whole service: the device's ten seconds, the re-plug when asked, a factory-fresh device
# plugged in, the settle time; at the end the device holds its own settings again, read back, and
# the backup is in the program's folder.
service_through() {  # folder rom
  start_devsim --log --settings "$work/own.img" --settings-out "$work/after.img"
  service_start "$1" "$2"
  wait_label "Производится сброс настроек МК. Подождите"
  service_shot countdown "Progress..."
  # The window answers and repaints all through the device's own time.
  probe responsive "$service_caption" 3000 ||
    fail "the window stopped answering during the device's ten seconds at $dpi dpi"
  wait_label "Отключите МК от USB" 30
  service_shot unplug "Progress..."
  kill -USR1 "$devsim_pid"
  wait_label "МК отключён. Подключите его вновь"
  service_shot unplugged "Progress..."
  probe responsive "$service_caption" 2000 || fail "the window stopped answering in the re-plug wait"
  kill -USR2 "$devsim_pid"
  wait_label "МК подключён. Ожидание 10 с"
  service_shot settle "Progress..."
  service_box done Information "Прошивка загружена. Настройки восстановлены и проверены. Копия настроек: 20"
  close_app
  stop_devsim
  local backup
  backup=$(ls "$1"/*.prmz 2>/dev/null | head -1) || true
  [ -n "$backup" ] && [ "$(stat -c %s "$backup")" = 4066 ] ||
    fail "the service wrote no backup of 4066 bytes beside the program"
  cmp -s "$work/after.img" "$work/own.img" ||
    fail "after the service the device does not hold its own settings at $dpi dpi"
  grep -q 'unplugged' "$work/devsim.out" || fail "the simulated device was never pulled"
}

# A device that never comes back: Esc in the wait ends the service at once, and the box names the
# backup, which is there.
service_never_back() {  # folder rom
  start_devsim --log
  service_start "$1" "$2"
  wait_label "Отключите МК от USB" 60
  kill -USR1 "$devsim_pid"
  wait_label "МК отключён. Подключите его вновь"
  xdotool key Escape
  service_box esc-box Error "Настройки МК сохранены в файле 20"
  expect_gone "Progress..." 30000 "the progress dialog stays after Esc"
  local backup
  backup=$(ls "$1"/*.prmz 2>/dev/null | head -1) || true
  [ -n "$backup" ] && [ "$(stat -c %s "$backup")" = 4066 ] || fail "the backup is not there after Esc"
  close_app
  stop_devsim
}

# A device that stores a byte wrong: the read-back's text, then where the settings are.
service_miswrite() {  # folder rom
  start_devsim --log --fault miswrite:at=3
  service_start "$1" "$2"
  wait_label "Отключите МК от USB" 60
  kill -USR1 "$devsim_pid"
  wait_label "МК отключён. Подключите его вновь"
  kill -USR2 "$devsim_pid"
  service_box read-back Error "Проверка не пройдена: область 1 (адрес 0x0040), байт 3"
  service_box miswrite-box Error "Настройки МК сохранены в файле 20"
  close_app
  stop_devsim
}

# A firmware for another device type: the upload's own message and nothing else; nothing read from
# the device or written to it, no backup.
service_other_type() {  # folder rom
  start_devsim --log
  service_start "$1" "$2"
  service_box other-type Error "Тип МК не совпадает с версией ПО."
  no_window_within Error 3000 "a second box came after the type check"
  no_window_within Information 1 "an information box came after the type check"
  local sent
  sent=$(sed -n 's/^#[0-9]* cmd=\([0-9]*\) .*/\1/p' "$work/devsim.out" | sort -u | paste -sd ' ')
  [ "$sent" = 1 ] || fail "a firmware for another device sent commands $sent, not only Identify"
  [ -z "$(ls "$1"/*.prmz 2>/dev/null)" ] || fail "a firmware for another device left a backup"
  close_app
  stop_devsim
}

# Step 3 against a device that stores a byte wrong: the read-back's text as an error and no
# "Настройки записаны в МК". Its file dialog opens where step 1 and the service save: the backup's
# bare name is enough.
service_step3_miswrite() {  # folder
  local backup
  backup=$(ls "$1"/*.prmz | head -1)
  start_devsim --log --settings "$work/own.img" --fault miswrite:at=3
  service_press "$1" "Записать настройки в МК"
  service_box step3-replug Confirm "Отключите МК от USB."
  expect_window Открыть 30000 "no file dialog for the settings"
  type_into Открыть "$(basename "$backup")"
  xdotool key Return
  service_box step3-question Confirm "Настройки МК уже совпадают с файлом."
  service_box step3-read-back Error "Проверка не пройдена: область 1 (адрес 0x0040), байт 3"
  no_window_within Information 3000 "step 3 said the settings were written after a failed read-back"
  close_app
  stop_devsim
}

service_cases() {
  local rom="$work/Прошивки ✓/прошивка 4.5.rom" other="$work/Прошивки ✓/чужая.rom"
  mkdir -p "$(dirname "$rom")"
  make_rom "$rom" 3
  { head -c 1024 /dev/urandom; printf '\x22\x05\x04\x00\x40\x00\x08'; } >"$other"
  own_settings "$work/own.img"
  virtual_desktop on
  for dpi in 96 144; do
    local begin=$SECONDS app="$work/Сервис $dpi"
    set_dpi "$dpi"
    service_through "$app" "$rom"
    service_step3_miswrite "$app"
    service_never_back "$app" "$rom"
    service_miswrite "$app" "$rom"
    service_other_type "$app" "$other"
    echo "$dpi dpi: the service from its button kept a device's settings through the upload's" \
      "reset (read back); Esc in the re-plug wait, a byte stored wrong and a firmware for" \
      "another type each ended with their boxes; step 3 read back and reported the byte; the" \
      "stages are in build/wine/service-$dpi-*.png ($((SECONDS - begin)) s)"
  done
  set_dpi 96
  virtual_desktop off
}
