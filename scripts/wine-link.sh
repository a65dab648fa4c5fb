# The device link's own cases under wine, sourced by scripts/test-wine.sh, which sets up the wine
# prefix, the simulated device (start_devsim, stop_devsim, devsim_com), pty_port and run_cli:
# - a port whose writes the device never takes (held_port, cli_held_write);
# - the automatic search with the registry entries that Windows' own USB serial driver writes,
#   and the device at a port above COM32 (registry_system_driver).

# A wine COM port whose output is held, as a device that has stopped draining its USB endpoint
# holds a driver's writes (tests/support/hold_output.cpp): every write stays pending.
held_port() {  # com-number
  pty_port held$1 "$1" OPEN:/dev/null,wronly -u
  "$hold_output" "$work/held$1" on || fail "could not hold the output of COM$1"
}

# The CLI on a held port: each attempt gives its write up at the reply time-out (it blocked for
# 10 s before), the connection wait ends in its time with the link's text, and the trace says the
# request was not written, with the system's reason.
cli_held_write() {
  step "a port whose writes the device never takes"
  held_port 9
  local begin
  begin=$(date +%s%N)
  run_cli 1 --port 9 --connect-timeout 2 --trace held.trace identify
  local took=$((($(date +%s%N) - begin) / 1000000))
  grep -qx 'RS232. Нет связи. Проверьте правильность соединения PC и устройства.' "$work/cli.err" ||
    { cat "$work/cli.err"; fail "the held port did not end with the link's text"; }
  [ "$took" -lt 10000 ] || fail "the connection wait on a held port took $took ms"
  grep -q ' write-failed 01 6 06 F4 01 00 01 04 .' held.trace ||
    { cat held.trace; fail "the trace does not say that the request was not written"; }
  rm -f "$dosdevices/com9"
  echo "identify on a held port ended after $took ms with the link's text; the trace has" \
    "$(grep -c ' write-failed ' held.trace) writes given up"
}

# The device key as Windows' own driver (usbser.sys) fills it: the friendly name in the system's
# language without the maker's name, and the port in "Device Parameters\PortName". One entry is
# stale (COM3 is not there); the device is at COM40, above the 32 ports the search once knew.
registry_system_driver() {
  step "the system's own driver: English and Russian names, PortName, COM3 absent, COM40"
  local usb='HKLM\SYSTEM\CurrentControlSet\Enum\USB\Vid_04d9&Pid_8008&MI_00'
  wine reg delete "$usb" /f >/dev/null 2>&1 || true
  reg_add "6&1a2b3c4&0&0000" /v FriendlyName /d 'USB Serial Device (COM3)'
  reg_add "6&1a2b3c4&0&0000\\Device Parameters" /v PortName /d COM3
  reg_add "6&2b3c4d5&0&0000" /v FriendlyName /d 'Последовательное устройство USB (COM40)'
  reg_add "6&2b3c4d5&0&0000\\Device Parameters" /v PortName /d COM40
  devsim_com=40 start_devsim
  run_cli 0 ports
  grep -qP '^COM40\t\\\\\?\\COM40\tПоследовательное устройство USB \(COM40\)\t' "$work/cli.out" ||
    { cat "$work/cli.out"; fail "ports does not list COM40 by the system's name"; }
  grep -qP '^auto\tCOM40\t' "$work/cli.out" || { cat "$work/cli.out"; fail "ports: --auto does not pick COM40"; }
  run_cli 0 --auto identify
  grep -q '^type=0x21' "$work/cli.out" || fail "--auto identify with the system's driver at COM40"
  run_cli 0 --port 40 identify

  # The maker's driver at COM40, as the issue found it: the search's own pass reads two digits.
  wine reg delete "$usb" /f >/dev/null 2>&1 || true
  reg_add "6&3c4d5e6&0&0000" /v FriendlyName /d 'Holtek USB Virtual Com (COM40)'
  run_cli 0 --auto identify
  stop_devsim
  rm -f "$dosdevices/com40"
  wine reg delete "$usb" /f >/dev/null 2>&1 || true
  echo "--auto finds the device at COM40 by the system driver's entries and by the maker's name;" \
    "ports lists it, --port 40 reaches it"
}

# A device that stops draining its endpoint in the middle of a backup from the desktop program:
# the job's writes are held from then on, yet the window answers and repaints all through the
# waits for them, and the job ends with the link's text in the top-level box; its trace
# (TraceFolder) says that the requests were not written.
desktop_held_write() {  # folder
  printf ' \r\n[RS232]\r\nPort=5\r\n[Common]\r\nTraceFolder=held-traces\r\n' >"$1/quorvane.ini"
  # Paced at 9600 baud, the 127 blocks take seconds: time to hold the port in their midst.
  start_devsim --log --baud 9600
  LANG=C.UTF-8 start_app "$1"
  click bGetParams
  local reading=
  for _ in $(seq 300); do
    [ "$(grep -c '' "$work/devsim.out")" -gt 12 ] && reading=1 && break
    sleep 0.1
  done
  [ -n "$reading" ] || fail "the backup on the desktop program did not start reading the settings"
  "$hold_output" "$work/devsim" on || fail "could not hold the simulated device's port"
  # The three attempts of the next block read each wait 500 ms for their write (a write used to
  # block the window for 10 s): the window is looked at through most of that time, until just
  # before the link's error box is made.
  probe responsive "$caption" 1200 ||
    fail "the main window stopped answering or repainting while its writes were held"
  expect_window "$app_title" 60000 "no top-level error box after the device stopped taking writes"
  local text
  text=$(probe text "$app_title")
  [ "$text" = "RS232. Нет связи. Проверьте правильность соединения PC и устройства." ] ||
    fail "the top-level box says \"$text\", not the link's text"
  focus "$app_title"
  xdotool key Return
  expect_gone "$app_title" 10000
  close_app
  stop_devsim
  local trace
  trace=$(ls "$1"/held-traces/*_backup.trace 2>/dev/null | head -1) || true
  [ -n "$trace" ] || fail "the backup on the held port wrote no trace into held-traces"
  grep -q ' write-failed 05 ' "$trace" ||
    { tail -20 "$trace"; fail "the desktop trace does not say that the requests were not written"; }
  tail -1 "$trace" | grep -q ' end 1$' || fail "the trace of the failed job does not end with 1"
  grep -qx 'TraceFolder=held-traces' <(sed 's/\r$//' "$1/quorvane.ini") ||
    fail "the ini file lost TraceFolder at close"
  echo "a device that stopped taking writes mid-backup: the window kept repainting, the link's" \
    "text reached the top-level box, the trace has $(grep -c ' write-failed ' "$trace") writes given up"
}

# The program unpacked deeper than 260 characters, its ini file asking for traces and for the
# automatic search, with Windows' own driver serving the device at COM40: it starts, finds the
# device, backs up into its own folder, keeps its ini file, and its trace replays in the
# simulator to the same settings file.
desktop_deep_trace() {
  local long
  long=$(printf 'д%.0s' $(seq 100))
  local app="$work/Глубоко/$long/$long/$long/Программа ✓"
  mkdir -p "$app"
  cp "$gui" "$app/quorvane.exe"
  printf ' \r\n[Common]\r\nAuto=1\r\nTraceFolder=traces\r\n' >"$app/quorvane.ini"
  local usb='HKLM\SYSTEM\CurrentControlSet\Enum\USB\Vid_04d9&Pid_8008&MI_00'
  wine reg add "$usb\\6&2b3c4d5&0&0000" /v FriendlyName /d 'USB Serial Device (COM40)' /f >/dev/null 2>&1 &&
    wine reg add "$usb\\6&2b3c4d5&0&0000\\Device Parameters" /v PortName /d COM40 /f >/dev/null 2>&1 ||
    fail "wine reg add"
  devsim_com=40 start_devsim
  LANG=ru_RU.UTF-8 start_app "$app"
  click bGetParams
  answer_box Information "Настройки сохранены в файл 20" over-progress
  close_app
  stop_devsim
  rm -f "$dosdevices/com40"
  wine reg delete "$usb" /f >/dev/null 2>&1 || true

  local backup trace
  backup=$(ls "$app"/*.prmz 2>/dev/null | head -1) || true
  [ -n "$backup" ] || fail "the program in the deep folder wrote no backup beside itself"
  grep -qx '\[MainWindow\]' <(sed 's/\r$//' "$app/quorvane.ini") ||
    fail "the program in the deep folder did not write its ini file at close"
  grep -qx 'TraceFolder=traces' <(sed 's/\r$//' "$app/quorvane.ini") ||
    fail "the ini file in the deep folder lost TraceFolder at close"
  trace=$(ls "$app"/traces/*_backup.trace 2>/dev/null | head -1) || true
  [ -n "$trace" ] || fail "the backup in the deep folder wrote no trace"
  sed -n 2p "$trace" | grep -q ' start quorvane backup$' || fail "the trace does not start the backup"
  grep -q ' open COM40 ' "$trace" || fail "the trace has no open of COM40"

  start_devsim --replay "$trace"
  run_cli 0 --port 5 backup --output deep-replayed.prmz
  stop_devsim
  cmp -s "$backup" deep-replayed.prmz || fail "the desktop trace replayed to another settings file"
  echo "a program $(echo -n "Z:$app" | wc -m) characters deep: found the device at COM40 by the" \
    "system driver's entry, backed up, kept its ini file; its trace replays to the same file"
}
