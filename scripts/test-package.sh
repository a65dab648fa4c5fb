#!/usr/bin/env bash
# The installed product. Builds the release artefacts (scripts/package.sh); checks the Debian
# packages with lintian; installs them with apt-get; checks the installed udev rule on a sysfs
# test bed, the software centre's entry with appstreamcli, the man pages with the manual checkers
# and the bash completion; uses them as an ordinary user made for the test (the CLI against the
# simulated device from the user's home, the desktop program offscreen); removes the packages and
# checks that nothing of theirs is left. Then unpacks the Windows zip into a folder with a
# Cyrillic name and runs quorvane-cli.exe from there under wine.
# It installs and removes packages and a user on this machine: run it as root (as CI does) or
# with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

bash scripts/package.sh

version=$(sed -n 's/^project(quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=(quorvane-cli quorvane quorvane-devsim)
debs=()
for p in "${packages[@]}"; do
  debs+=("$root/build/packages/${p}_${version}_amd64.deb")
  [ -f "${debs[-1]}" ] || fail "package.sh wrote no ${p}_${version}_amd64.deb"
done
zip=$root/build/packages/quorvane-$version-windows-x64.zip
[ -f "$zip" ] || fail "package.sh wrote no $(basename "$zip")"

user=qv-package-test
work=$(mktemp -d /tmp/qv-package.XXXXXX)
chmod 755 "$work"
pids=()
made_acm=
cleanup() {
  for pid in "${pids[@]}"; do $sudo kill "$pid" 2>/dev/null || true; done
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  $sudo apt-get purge -y -q "${packages[@]}" >/dev/null 2>&1 || true
  if [ -n "${made_acm:-}" ]; then $sudo rm -f "$made_acm"; fi
  if id "$user" >/dev/null 2>&1; then $sudo userdel -r "$user" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

step "lintian"
lintian --fail-on error,warning "${debs[@]}" || fail "lintian found errors or warnings"
desktop-file-validate packaging/linux/quorvane.desktop || fail "the desktop entry"

# The files of the system, to compare after the packages are gone. /lib is /usr/lib on a merged
# /usr; the icon cache's contents change, its name stays.
system_files() {
  local folders=(/usr /etc /opt /var/lib/dpkg/info)
  [ -L /lib ] || folders+=(/lib)
  find "${folders[@]}" -xdev 2>/dev/null | sort
}

# The test user exists before the system's files are listed: the first user added to a fresh
# machine makes useradd's backups (/etc/shadow-, /etc/subuid-, ...), which are no package's.
if id "$user" >/dev/null 2>&1; then $sudo userdel -r "$user" >/dev/null 2>&1 || true; fi
$sudo useradd -m -s /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)

step "install with apt-get"
$sudo apt-get purge -y -q "${packages[@]}" >/dev/null 2>&1 || true
system_files >"$work/before"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${debs[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status} ${Version}\n' "$p" | grep -qx "install ok installed $version" ||
    fail "$p $version is not installed"
done
for program in quorvane quorvane-cli quorvane-devsim; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is missing"
  man=/usr/share/man/man1/$program.1.gz
  [ -f "$man" ] || fail "no man page for $program"
  zcat "$man" | sed -n 1p | grep -qF "\"quorvane $version\"" || fail "$program.1 does not name $version"
done
[ -f /usr/share/applications/quorvane.desktop ] || fail "no desktop entry"
[ -f /usr/share/icons/hicolor/48x48/apps/quorvane.png ] || fail "no icon"

step "the udev rule where udev reads it, on a sysfs test bed"
rule=
for folder in /usr/lib/udev/rules.d /lib/udev/rules.d; do
  [ -f "$folder/70-quorvane.rules" ] && rule=$folder/70-quorvane.rules && break
done
[ -n "$rule" ] || fail "the udev rule is not in a folder udev reads"
bash tests/packaging/udev-rule-test.sh "$rule" build/package/packaging/test/udev-testbed.umockdev ||
  fail "the udev rule"

step "the software centre's entry, the man pages, the bash completion"
metainfo=$(ls /usr/share/metainfo/*.metainfo.xml 2>/dev/null | grep quorvane || true)
[ -n "$metainfo" ] || fail "no AppStream entry in /usr/share/metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the AppStream entry does not name $version"
bash tests/packaging/man-lint.sh /usr/share/man/man1/quorvane*.1.gz || fail "the man pages"
completion=/usr/share/bash-completion/completions/quorvane-cli
[ -f "$completion" ] || fail "no bash completion at $completion"
# bash-completion itself finds it: its loader loads the file for the command (and returns 124,
# which tells bash to complete again with what it loaded).
bash -c '. /usr/share/bash-completion/bash_completion; _completion_loader quorvane-cli
  complete -p quorvane-cli' | grep -q _quorvane_cli || fail "bash-completion does not load $completion"
bash tests/packaging/completion-test.sh "$completion" /usr/bin/quorvane-cli /usr/bin/quorvane-devsim ||
  fail "the bash completion"

step "as the ordinary user $user"
# A login's environment without a session: no XDG variables, so the programs use ~/.config and
# a lock file in /tmp.
as_user() {
  $sudo runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
# Starts a program as the user in the background; its pid goes to the file.
as_user_background() {  # pid-file log program args...
  local pid_file=$1 log=$2
  shift 2
  as_user sh -c 'cd && "$@" >"$0" 2>&1 & echo $! >"$0.pid"' "$log" "$@"
  for _ in $(seq 50); do [ -s "$log.pid" ] && break; sleep 0.1; done
  cp "$log.pid" "$pid_file"
  pids+=("$(cat "$pid_file")")
}
cli() {  # expected-status args...
  local want=$1
  shift
  local status=0
  as_user sh -c 'cd && exec quorvane-cli "$@"' quorvane-cli "$@" >"$work/cli.out" 2>"$work/cli.err" \
    </dev/null || status=$?
  if [ "$status" != "$want" ]; then
    cat "$work/cli.out" "$work/cli.err"
    fail "quorvane-cli $* ended with $status, not $want"
  fi
}

cli 0 --version
[ "$(cat "$work/cli.out")" = "quorvane-cli $version" ] || fail "--version says $(cat "$work/cli.out")"

as_user_background "$work/devsim.pid" "$home/devsim.log" quorvane-devsim --link "$home/device" \
  --settings-out "$home/device-settings.bin"
for _ in $(seq 50); do [ -e "$home/device" ] && break; sleep 0.1; done
[ -e "$home/device" ] || { cat "$home/devsim.log"; fail "quorvane-devsim made no pty"; }

cli 0 --device "$home/device" --connect-timeout 10 backup
backup=$(as_user sh -c 'cd && ls ./*.prmz' | head -1)
[ -n "$backup" ] || fail "the backup wrote no settings file in the home folder"
[ "$(stat -c %s "$home/$backup")" = 4066 ] || fail "the backup is not 4066 bytes"
# A firmware image the simulated device takes: 4 pages, type 0x21, version 0x0405, loaded at
# 0x08004000.
as_user sh -c 'cd && { head -c 4096 /dev/urandom; printf "\041\005\004\000\100\000\010"; } >fw.rom'
cli 0 --device "$home/device" --connect-timeout 10 upload fw.rom
cli 2 --device "$home/device" restore "$backup"
cli 0 --device "$home/device" --connect-timeout 10 restore "$backup" --yes
# The CLI reads the desktop program's ini file in the user's config folder: its [Ports] section
# makes COM3 the simulated device.
as_user sh -c 'mkdir -p ~/.config/quorvane && printf "[Ports]\r\nCOM3=%s\r\n" ~/device >~/.config/quorvane/quorvane.ini'
cli 0 --port 3 --connect-timeout 10 identify
grep -qx 'type=0x21 version=0x0405' "$work/cli.out" || fail "identify through COM3 of the ini file"
# A device node of root's in the group dialout, as a ttyACM node is before the udev rule gives it
# to the user at the seat: the refusal says how this user gets access.
root_device=$(mktemp -u /tmp/qv-root-device.XXXXXX)
$sudo quorvane-devsim --link "$root_device" >"$work/root-devsim.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$root_device" ] && break; sleep 0.1; done
[ -e "$root_device" ] || { cat "$work/root-devsim.log"; fail "quorvane-devsim made no pty for root"; }
$sudo chgrp dialout "$(readlink -f "$root_device")"
$sudo chmod 660 "$(readlink -f "$root_device")"
cli 1 --device "$root_device" identify
grep -qF "Permission denied; this user may not use the device" "$work/cli.err" &&
  grep -qF "(sudo usermod -aG dialout \$USER)" "$work/cli.err" ||
  { cat "$work/cli.err"; fail "the refusal of root's device does not say how to get access"; }
$sudo kill "${pids[-1]}"
echo "backup, upload and restore from the user's home; --port 3 from the user's ini file; a" \
  "device of root's refused with the way to get access"

step "the desktop program offscreen, as the user"
as_user rm -rf "$home/.config/quorvane"
# The simulated device plugged in as /dev/ttyACM15 (COM16 of the default port table), so that the
# start-up finds a port and opens no "no port" box, which nobody could close offscreen.
acm=/dev/ttyACM15
if [ ! -e "$acm" ]; then
  $sudo ln -s "$(readlink -f "$home/device")" "$acm"
  made_acm=$acm
fi
touch "$work/marker"
sleep 1
as_user_background "$work/desktop.pid" "$home/desktop.log" env QT_QPA_PLATFORM=offscreen quorvane
ini=$home/.config/quorvane/quorvane.ini
for _ in $(seq 100); do [ -s "$ini" ] && break; sleep 0.1; done
[ -s "$ini" ] || { cat "$home/desktop.log"; fail "the desktop program made no $ini"; }
[ "$(od -An -tx1 "$ini" | tr -d ' \n')" = 200d0a ] || fail "the new ini file is not one blank line"
kill -0 "$(cat "$work/desktop.pid")" 2>/dev/null || fail "the desktop program ended by itself"
# A second copy ends at once: the instance lock works without a writable program folder.
status=0
as_user env QT_QPA_PLATFORM=offscreen timeout 20 quorvane || status=$?
[ "$status" = 0 ] || fail "the second copy ended with $status"
$sudo kill "$(cat "$work/desktop.pid")" "$(cat "$work/devsim.pid")"
written=$(find /usr -xdev -newer "$work/marker" -not -type d 2>/dev/null)
[ -z "$written" ] || fail "the desktop program wrote under /usr: $written"
if [ -n "${made_acm:-}" ]; then $sudo rm -f "$made_acm"; fi
echo "the desktop program keeps $ini, writes nothing under /usr, and one copy runs"

step "remove the packages"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -q "${packages[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge"; }
system_files >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/left"; then
  cat "$work/left"
  fail "removing the packages changed the system's files"
fi
echo "nothing of the packages is left"

step "the Windows zip from a folder with a Cyrillic name, under wine"
listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$listing" = "README.txt driver/quorvane-usb.inf quorvane-cli.exe quorvane.exe " ] ||
  fail "the zip holds $listing"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || fail "wineboot -i"
wineserver -w
folder="$WINEPREFIX/drive_c/users/Иван/Рабочий стол/Кворвейн"
mkdir -p "$folder"
cd "$folder"
cmake -E tar xf "$zip"
[ "$(head -c 3 README.txt | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no BOM"
grep -q $'[^\r]$' README.txt && fail "README.txt has lines without CR LF"
iconv -f UTF-8 -t UTF-8 README.txt >/dev/null || fail "README.txt is not UTF-8"
for want in "Quorvane Holtek $version" 'Шаг 1' 'Step 1' 'quorvane.ini' 'Коды завершения' 'Exit codes'; do
  grep -qF "$want" README.txt || fail "README.txt does not say $want"
done
# The driver information file: CR LF, and the interface's hardware id.
grep -q $'[^\r]$' driver/quorvane-usb.inf && fail "driver/quorvane-usb.inf has lines without CR LF"
grep -qF 'USB\VID_04D9&PID_8008&MI_00' driver/quorvane-usb.inf ||
  fail "driver/quorvane-usb.inf does not name the device's interface"
{ head -c 3072 /dev/urandom; printf '\x21\x05\x04\x00\x40\x00\x08'; } >"прошивка.rom"
locales=(C.UTF-8)
locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' && locales+=(ru_RU.UTF-8)
windows_rom=$(winepath -w "$folder/прошивка.rom" 2>/dev/null)
for lang in "${locales[@]}"; do
  out=$(LANG=$lang timeout 120 wine ./quorvane-cli.exe --version </dev/null | tr -d '\r') ||
    fail "quorvane-cli.exe --version ($lang)"
  [ "$out" = "quorvane-cli $version" ] || fail "quorvane-cli.exe --version says $out ($lang)"
  for rom in "прошивка.rom" "$windows_rom"; do
    status=0
    out=$(LANG=$lang timeout 120 wine ./quorvane-cli.exe info "$rom" </dev/null 2>&1 | tr -d '\r') ||
      status=$?
    [ "$status" = 0 ] && [ "$out" = "type=0x21 version=0x0405 load_address=0x08004000 pages=3 size=3079" ] ||
      fail "quorvane-cli.exe info $rom ($lang) ended with $status: $out"
  done
done
cd "$root"
echo "quorvane-cli.exe --version and info run from $folder (${locales[*]})"
