#!/usr/bin/env bash
# The Windows programs under wine, on a virtual X server: the cross-built unit tests (the Win32
# views among them), the Windows CLI against the simulated device through a wine COM port, paths
# in every alphabet under an English and a Russian system locale, the registry search with keys
# added by `wine reg`, the desktop program driven from its buttons like a person
# (scripts/wine-desktop.sh), the windows at three display scalings and what the executables carry
# (scripts/wine-scaling.sh), the service button through a device's re-plug (scripts/wine-service.sh). The device link's own cases (a write the device never takes, the
# system's own USB serial driver in the registry, a port above COM32) are in scripts/wine-link.sh.
#   scripts/test-wine.sh                 everything
#   scripts/test-wine.sh PART...         only these parts: units, cli, paths, registry, desktop,
#                                        doctor, scaling, service, executables
#   QV_WINE_BENCH=1 scripts/test-wine.sh also measures one exchange against a bare Win32 loop
#                                        and times a paced 64 KiB upload through the CLI
#   QV_UPDATE_DOCS=1 scripts/test-wine.sh also replaces docs/quorvane-wine.png and the pictures
#                                        at 144 dpi, docs/wine-144dpi-*.png
#   QV_WINE_SHOTS=1 scripts/test-wine.sh desktop   also takes a picture of the screen at each box
#                                                   (build/wine/screen-*.png)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(units cli paths registry desktop doctor scaling service executables)
# Whether this run has the part.
part() { [[ " ${parts[*]} " == *" $1 "* ]]; }

fail() {
  echo "test-wine: FAILED: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

cmake --preset mingw >/dev/null
cmake --build --preset mingw
mingw=$root/build/mingw
cli=$mingw/src/apps/cli/quorvane-cli.exe
gui=$mingw/src/apps/win32/quorvane.exe
probe=$mingw/tests/win32/window_probe.exe
for exe in "$cli" "$gui" "$probe"; do
  [ -f "$exe" ] || fail "$(basename "$exe") was not built"
done

# The simulated device and the hold on a port's output run on Linux; the Linux build has them
# unless this runs on its own.
devsim=$root/build/default/src/apps/devsim/quorvane-devsim
hold_output=$root/build/default/tests/support/qv_hold_output
if [ ! -x "$devsim" ] || [ ! -x "$hold_output" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target quorvane-devsim qv_hold_output
fi

step "only the system's known libraries are imported"
# The loader takes a library on the system's list of known libraries (KnownDLLs, the same on
# Windows 7 to 11 for these) from the system's folder only; any other library it looks for in the
# executable's folder first, where anyone may put one. The common controls are bound by the
# manifest of the program that uses them, which takes them from the system's side-by-side store.
for exe in "$cli" "$gui"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  for dll in $dlls; do
    case $dll in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | comdlg32.dll | msvcrt.dll | \
        shell32.dll | ole32.dll | api-ms-win-*) ;;
      comctl32.dll)
        grep -aq 'Microsoft.Windows.Common-Controls' "$exe" ||
          fail "$(basename "$exe") imports comctl32.dll without a manifest that binds it" ;;
      *) fail "$(basename "$exe") imports $dll, which is not on the system's list of known libraries" ;;
    esac
  done
  echo "$(basename "$exe"): $(stat -c %s "$exe") bytes; imports $(echo $dlls | tr '\n' ' ')"
done

work=$(mktemp -d /tmp/qv-wine.XXXXXX)
pids=()
unwritable=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  for folder in "${unwritable[@]}"; do
    chattr -i "$folder" 2>/dev/null || true
    chmod u+w "$folder" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# One virtual screen for the whole stage: the Win32 view tests and the desktop program need it,
# and a wine session that starts without a display keeps every later window off the X server.
# Large enough for the main window at 200 % (1620 pixels wide).
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

# Wine takes the system code page from the locale, and only from one the host has (see
# scripts/install-deps.sh); anything else and every non-ASCII name turns into 7-bit garbage.
export LANG=C.UTF-8
locales=(C.UTF-8 ru_RU.UTF-8)
locale -a | grep -qix 'ru_RU.utf8' || fail "the host has no ru_RU.UTF-8 locale: run scripts/install-deps.sh"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
step "a fresh wine prefix"
wineboot -i >/dev/null 2>&1 || fail "wineboot -i"
wineserver -w
# One server for every run below, instead of a new one per program.
wineserver -p >/dev/null 2>&1
dosdevices=$WINEPREFIX/dosdevices

# The windows' font. Wine has no "MS Sans Serif" with Cyrillic letters and would draw the forms in
# DejaVu Sans, so much wider than the font they were designed for that the design's boxes cut
# texts at 96 dpi already; DejaVu Sans Condensed is about as wide as the real font.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS Sans Serif' /d 'DejaVu Sans Condensed' \
  /f >/dev/null 2>&1 || fail "wine reg add: the font replacement"

# The screen's resolution, as Windows' display settings set it: wine 8 reads LogPixels from
# HKCU\Control Panel\Desktop (before the machine's Hardware Profiles key) as each program starts.
set_dpi() {  # dots per inch
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    fail "wine reg add LogPixels $1"
}
# The programs started from now on run in a wine desktop of their own (one X window), where wine
# draws the frames and title bars as Windows does. It is also quicker: without a window manager
# every window that X manages takes two seconds to hide. The desktop has a name of its own: the
# default one is on the X server's root already.
virtual_desktop() {  # on|off
  local key='HKCU\Software\Wine\Explorer'
  if [ "$1" = on ]; then
    wine reg add "$key\Desktops" /v Quorvane /d 1920x1080 /f >/dev/null 2>&1 &&
      wine reg add "$key" /v Desktop /d Quorvane /f >/dev/null 2>&1 || fail "wine reg add: the desktop"
  else
    wine reg delete "$key" /v Desktop /f >/dev/null 2>&1 || fail "wine reg delete: the desktop"
  fi
}

# A wine COM port on a pseudo-terminal made by socat, which joins it to the given address.
pty_port() {  # name com-number address [socat options]
  local link=$work/$1
  socat "${@:4}" "PTY,raw,echo=0,link=$link" "$3" &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  [ -e "$link" ] || fail "socat made no pty for $1"
  ln -sfn "$(readlink -f "$link")" "$dosdevices/com$2"
}

# shellcheck source=scripts/wine-link.sh
source "$root/scripts/wine-link.sh"
# shellcheck source=scripts/wine-line.sh
source "$root/scripts/wine-line.sh"
# shellcheck source=scripts/wine-diff.sh
source "$root/scripts/wine-diff.sh"

if part units; then
  step "unit tests"
  virtual_desktop on
  export QV_TEST_DPI=96
  pty_port loopback 7 EXEC:cat
  pty_port silent 8 OPEN:/dev/null,wronly -u
  held_port 9
  export QV_TEST_LOOPBACK_PORT=COM7 QV_TEST_SILENT_PORT=COM8 QV_TEST_HELD_PORT=COM9
  shopt -s nullglob
  tests=("$mingw"/tests/*/*_tests.exe)
  # Only here: the parts after this one test for files by their globs, which must stay as written
  # when nothing matches.
  shopt -u nullglob
  [ ${#tests[@]} -gt 0 ] || fail "no unit tests were built"
  for t in "${tests[@]}"; do
    log=$work/$(basename "$t").log
    if ! (cd "$(dirname "$t")" && timeout 600 wine "$t" --gtest_brief=1 >"$log" 2>&1); then
      cat "$log"
      fail "$(basename "$t")"
    fi
    grep -q "SKIPPED" "$log" && { cat "$log"; fail "$(basename "$t") skipped tests"; }
    echo "$(basename "$t"): $(grep -E '^\[  PASSED  \]' "$log")"
  done
  # The views again under a Russian system, whose own button texts the boxes must not take.
  log=$work/win32_view_tests.ru.log
  (cd "$mingw/tests/win32" && LANG=ru_RU.UTF-8 timeout 600 wine win32_view_tests.exe --gtest_brief=1 >"$log" 2>&1) ||
    { cat "$log"; fail "win32_view_tests.exe under ru_RU.UTF-8"; }
  echo "win32_view_tests.exe, LANG=ru_RU.UTF-8: $(grep -E '^\[  PASSED  \]' "$log")"
  rm -f "$dosdevices/com7" "$dosdevices/com8" "$dosdevices/com9"
  unset QV_TEST_DPI
  virtual_desktop off
fi

cd "$work"
start_devsim() {  # devsim options... (the device on COM${devsim_com:-5})
  "$devsim" --link "$work/devsim" "$@" >"$work/devsim.out" 2>&1 &
  devsim_pid=$!
  pids+=($devsim_pid)
  for _ in $(seq 200); do grep -q '^pty: ' "$work/devsim.out" 2>/dev/null && break; sleep 0.1; done
  local pty
  pty=$(sed -n 's/^pty: //p' "$work/devsim.out" | head -1)
  [ -n "$pty" ] || { cat "$work/devsim.out"; fail "quorvane-devsim printed no pty"; }
  ln -sfn "$pty" "$dosdevices/com${devsim_com:-5}"
}
stop_devsim() {
  kill "$devsim_pid" 2>/dev/null || true
  wait "$devsim_pid" 2>/dev/null || true
}
run_cli() {  # expected-status args...
  local want=$1
  shift
  local status=0
  timeout 300 wine "$cli" "$@" >"$work/cli.out" 2>"$work/cli.err" </dev/null || status=$?
  # Windows programs end their lines with CR LF.
  sed -i 's/\r$//' "$work/cli.out" "$work/cli.err"
  if [ "$status" != "$want" ]; then
    cat "$work/cli.out" "$work/cli.err"
    fail "quorvane-cli.exe $* (LANG=$LANG) ended with $status, not $want"
  fi
}
# A firmware image of whole pages for the simulated device: type 0x21, version 0x0405, loaded
# at 0x08004000 (the 7-byte trailer at the end).
make_rom() {  # file pages
  { head -c $(($2 * 1024)) /dev/urandom; printf '\x21\x05\x04\x00\x40\x00\x08'; } >"$1"
}
# The Windows path of a Unix path: wine's drive Z: is the Unix root.
winpath() {
  local path=$1
  echo "Z:${path//\//\\}"
}


if part cli; then
  step "the Windows CLI against the simulated device on COM5"
  start_devsim
  run_cli 0 --port 5 identify
  grep -q '^type=0x21 version=0x0405$' "$work/cli.out" || { cat "$work/cli.out"; fail "identify"; }
  run_cli 0 --device COM5 identify
  run_cli 0 --device '\\.\COM5' identify
  make_rom image.rom 4
  run_cli 0 --port 5 upload image.rom
  stop_devsim

  # A backup restored into a second device, which then holds what the first held; the job's own
  # checks and area writes are the job tests' to prove.
  start_devsim
  run_cli 0 --port 5 backup --output first.prmz
  [ "$(stat -c %s first.prmz)" = 4066 ] || fail "the backup is not 4066 bytes"
  stop_devsim
  start_devsim --settings-out "$work/restored.bin"
  run_cli 2 --port 5 restore first.prmz
  run_cli 0 --port 5 restore first.prmz --yes
  [ -s "$work/restored.bin" ] || fail "the restore stored nothing in the device"
  run_cli 0 --port 5 backup --output second.prmz
  stop_devsim
  cmp -s first.prmz second.prmz || fail "the restored device does not hold the backed-up settings"
  echo "identify, upload, backup and restore through COM5 passed"

  # A wire trace and a JSON result written by the Windows program: the trace replays in the
  # simulator to the same settings file.
  start_devsim --fault checksum:from=5,count=1
  run_cli 0 --port 5 --trace field.trace --json backup --output traced.prmz
  grep -q '^{"command":"backup","ok":true,"exit":0,' "$work/cli.out" || { cat "$work/cli.out"; fail "backup --json"; }
  stop_devsim
  start_devsim --replay "$work/field.trace"
  run_cli 0 --port 5 backup --output replayed.prmz
  stop_devsim
  cmp -s traced.prmz replayed.prmz || fail "the replayed trace gave another settings file"
  echo "a traced backup from the Windows program replays to the same file"
  cli_held_write
  cli_line
  cli_diff
fi

if part paths; then
  step "paths in every alphabet, in an English and a Russian system locale"
  # shellcheck source=scripts/wine-paths.sh
  source "$root/scripts/wine-paths.sh"
  for lang in "${locales[@]}"; do
    LANG=$lang path_cases
  done
fi

if part registry; then
  step "the registry search: COM3 absent, a foreign name and a missing name passed over, COM5"
  usb='HKLM\SYSTEM\CurrentControlSet\Enum\USB\Vid_04d9&Pid_8008&MI_00'
  reg_add() { wine reg add "$usb\\$1" "${@:2}" /f >/dev/null 2>&1 || fail "wine reg add $1"; }
  pty_port foreign 6 EXEC:cat
  reg_add 1-absent /v FriendlyName /d 'Holtek USB-UART (COM3)'
  reg_add 2-foreign /v FriendlyName /d 'Generic USB Serial (COM6)'
  reg_add 3-nameless
  reg_add 4-present /v FriendlyName /d 'Holtek USB-UART (COM5)'
  start_devsim
  run_cli 0 ports
  grep -qP '^auto\tCOM5\t' "$work/cli.out" || { cat "$work/cli.out"; fail "ports: --auto does not pick COM5"; }
  run_cli 0 --auto identify
  grep -q '^type=0x21' "$work/cli.out" || fail "--auto identify"
  stop_devsim
  rm -f "$dosdevices/com6"
  registry_system_driver
fi

if [ "${QV_WINE_BENCH:-0}" = 1 ]; then
  step "one exchange: the tool against a bare Win32 write-wait-read loop, on the same COM5"
  bench=$mingw/bench/link_bench_win32.exe
  [ -f "$bench" ] || fail "link_bench_win32.exe was not built"
  start_devsim
  wine "$bench" COM5 100 unpaced || fail "link_bench_win32.exe"
  stop_devsim
  start_devsim --baud 115200
  wine "$bench" COM5 50 "paced at 115200 baud" || fail "link_bench_win32.exe (paced)"
  stop_devsim

  step "paced 64 KiB upload through the Windows CLI"
  make_rom bench.rom 64
  start_devsim --baud 115200 --program-ms 5
  for run in 1 2 3; do
    begin=$(date +%s%N)
    run_cli 0 --port 5 upload bench.rom
    echo "run $run: $(((($(date +%s%N) - begin)) / 1000000)) ms"
  done
  stop_devsim
fi

if part desktop; then
  step "the desktop program, driven from its buttons"
  # shellcheck source=scripts/wine-desktop.sh
  source "$root/scripts/wine-desktop.sh"
  desktop_cases
fi

if part doctor; then
  step "the connection diagnosis from its button, and the support bundle"
  # shellcheck source=scripts/wine-desktop.sh
  source "$root/scripts/wine-desktop.sh"
  # shellcheck source=scripts/wine-doctor.sh
  source "$root/scripts/wine-doctor.sh"
  doctor_cases
fi

if part scaling || part service || part executables; then
  # shellcheck source=scripts/wine-desktop.sh
  source "$root/scripts/wine-desktop.sh"
  # shellcheck source=scripts/wine-scaling.sh
  source "$root/scripts/wine-scaling.sh"
fi
if part scaling; then
  step "the windows at 96, 144 and 192 dpi, used from the keyboard"
  scaling_cases
fi
if part service; then
  step "the service button at 96 and 144 dpi: a device through the upload's reset, Esc, a byte" \
    "stored wrong, a firmware for another type, step 3 read back"
  # shellcheck source=scripts/wine-service.sh
  source "$root/scripts/wine-service.sh"
  service_cases
fi
if part executables; then
  step "the executables: their icon, and no library from their own folder"
  executables_cases
fi

echo "test-wine: passed (${parts[*]})"
