# The connection diagnosis from the desktop program's button under wine, sourced by
# scripts/test-wine.sh after scripts/wine-desktop.sh, whose helpers it uses. Each Windows finding
# from the condition that makes it: no device key, a device whose driver failed (ConfigFlags),
# the device answering on the port its key names, and the device silent. The bundle is saved from
# the report box through the save dialog and opened with unzip; the window and its boxes are
# photographed at 96 and 144 dpi (build/wine/doctor-DPI-*.png).

# The middle of bDoctor (408, 208, 144, 25) in the window's client area at 96 dpi.
button_at[bDoctor]="480 220"

doctor_usb='HKLM\SYSTEM\CurrentControlSet\Enum\USB\Vid_04d9&Pid_8008&MI_00'
doctor_reg() {  # instance args...
  wine reg add "$doctor_usb\\$1" "${@:2}" /f >/dev/null 2>&1 || fail "wine reg add $1"
}
doctor_reg_clear() {
  wine reg delete "$doctor_usb" /f >/dev/null 2>&1 || true
}

# Clicks the button, checks the Information box's text and closes it, then answers the offer of
# the bundle: No, or Yes and the save dialog's file typed in.
doctor_click() {  # text-start [bundle-file]
  click bDoctor
  expect_window Information 30000 "no Information box from the diagnosis; on the screen: $(on_screen)"
  shoot_screen doctor
  local text
  text=$(probe text Information)
  [[ $text == "$1"* ]] || fail "the diagnosis says \"$text\", not \"$1...\""
  focus Information
  xdotool key Return
  expect_gone Information 10000
  expect_window Confirm 10000 "no offer of the support bundle after the finding"
  [ "$(probe text Confirm)" = "Сохранить отчёт для службы поддержки?" ] ||
    fail "the offer says \"$(probe text Confirm)\""
  focus Confirm
  if [ -z "${2:-}" ]; then
    xdotool key Escape
    expect_gone Confirm 10000
    return 0
  fi
  xdotool key Return
  expect_gone Confirm 10000
  expect_window "Save As" 30000 "no save dialog for the bundle"
  local offered
  offered=$(probe typed "Save As")
  [[ $offered == quorvane-report-20??-??-??.zip ]] || fail "the save dialog offers \"$offered\""
  type_into "Save As" "$(winpath "$2")"
  xdotool key Return
  expect_gone "Save As" 10000
  no_window_within Error 2000 "an error box came after the bundle was saved"
}

# The window and its report box at a resolution, clicked as a user would and photographed from
# the screen into build/wine/doctor-DPI-*.png.
doctor_shoot() {  # dpi name caption
  local geometry
  geometry=$(probe rect "$3") || fail "no \"$3\" window to photograph"
  sleep 0.5
  import -window root -crop "$geometry" +repage "$root/build/wine/doctor-$1-$2.png" ||
    fail "photograph of \"$3\" at $1 dpi"
}
doctor_photo() {  # folder dpi
  set_dpi "$2"
  LANG=C.UTF-8 start_app "$1"
  mkdir -p "$root/build/wine"
  doctor_shoot "$2" window "$caption"
  local x y
  read -r x y <<<"${button_at[bDoctor]}"
  xdotool mousemove --window "$app_window" $((x * $2 / 96)) $((y * $2 / 96)) click 1
  expect_window Information 30000 "no Information box at $2 dpi"
  doctor_shoot "$2" box Information
  focus Information
  xdotool key Return
  expect_gone Information 10000
  expect_window Confirm 10000 "no offer of the support bundle at $2 dpi"
  doctor_shoot "$2" offer Confirm
  focus Confirm
  xdotool key Escape
  expect_gone Confirm 10000
  close_app
  set_dpi 96
}

doctor_cases() {
  local app="$work/Диагностика ✓"
  mkdir -p "$app"
  cp "$gui" "$app/quorvane.exe"
  printf ' \r\n[Common]\r\nAuto=1\r\nTraceFolder=traces\r\n' >"$app/quorvane.ini"
  mkdir -p "$app/traces"
  echo "a trace" >"$app/traces/backup-1.trace"

  doctor_reg_clear
  LANG=C.UTF-8 start_app "$app"
  doctor_click "МК не виден на USB: нет устройства 04d9:8008."
  # Windows 7 and 8.1 without the information file: the installation failed, problem 28.
  doctor_reg '7&1a2b&0&0000' /v ConfigFlags /t REG_DWORD /d 0x40
  doctor_click "МК виден на USB, но драйвер для него не установлен (код проблемы 28)."
  doctor_reg_clear
  doctor_reg '7&1a2b&0&0000' /v FriendlyName /d 'USB Serial Device (COM5)'
  doctor_reg '7&1a2b&0&0000\Device Parameters' /v PortName /d COM5
  doctor_reg '7&1a2b&0&0000' /v Service /d usbser
  start_devsim --log
  doctor_click "МК отвечает на порту COM5: тип 0x21, версия 0x0405." "$work/отчёт.zip"
  [ -f "$work/отчёт.zip" ] || fail "no bundle was written"
  unzip -tq "$work/отчёт.zip" >/dev/null || fail "unzip refuses the bundle"
  unzip -p "$work/отчёт.zip" diagnosis.txt | grep -q '^ok$' || fail "the bundle's diagnosis is not ok"
  unzip -p "$work/отчёт.zip" traces/backup-1.trace | grep -q 'a trace' || fail "the bundle has no trace"
  unzip -p "$work/отчёт.zip" system.txt | grep -q '^name: ' || fail "the bundle has no system"
  local sent
  sent=$(sed -n 's/^#[0-9]* cmd=\([0-9]*\) .*/\1/p' "$work/devsim.out" | sort -u | paste -sd ' ')
  [ "$sent" = 1 ] || fail "the diagnosis sent commands $sent, not only Identify"
  stop_devsim

  # The device silent. (A COM port that another wine process has open cannot stand for one held
  # by another program: wine 8 lets a second process open it all the same, where Windows refuses
  # it. The held finding's Windows path is the walk's, from the probe's and the open's refusal.)
  start_devsim --fault silent
  doctor_click "Порт COM5 открывается, но МК не отвечает на запрос идентификации."
  stop_devsim
  close_app

  start_devsim
  doctor_photo "$app" 96
  doctor_photo "$app" 144
  stop_devsim
  doctor_reg_clear
  echo "the diagnosis from its button: no device key, problem 28 from ConfigFlags, the device" \
    "answering on COM5 (only Identify sent; the bundle saved and opened by unzip), the device" \
    "silent; photographed at 96 and 144 dpi"
}
