# Paths in every alphabet for the Windows CLI, sourced by scripts/test-wine.sh, which sets up the
# wine prefix, the simulated device (start_devsim, stop_devsim), run_cli and make_rom, and runs
# path_cases once per system locale (LANG).
#
# The names hold Cyrillic letters, spaces, and letters outside every ANSI code page (№ and ✓ are
# in none of the Western ones, ü in no Cyrillic one, an emoji in none at all). Some paths are
# relative to the current folder, some are Windows paths on Z:, and one is longer than 260
# characters. Wine sets no 260-character limit of its own, so the long path passes there with or
# without the \\?\ prefix that the program adds; a real Windows needs the prefix (or the manifest's
# longPathAware together with the system's LongPathsEnabled).

# Makes a folder that takes no new file, as a folder without write permission: read-only for a
# user, immutable for root (who may write anywhere else). False when the system allows neither.
make_unwritable() {  # folder
  unwritable+=("$1")
  chmod a-w "$1"
  if [ "$(id -u)" = 0 ]; then chattr +i "$1" 2>/dev/null || return 1; fi
  ! touch "$1/.probe" 2>/dev/null
}

# Nothing must reach the device before the input is known good: COM5 leads to a recorder.
start_recorder() {
  : >"$work/sent.bin"
  socat -u "PTY,raw,echo=0,link=$work/recorder" "OPEN:$work/sent.bin,wronly,append" &
  recorder_pid=$!
  pids+=($recorder_pid)
  for _ in $(seq 50); do [ -e "$work/recorder" ] && break; sleep 0.1; done
  ln -sfn "$(readlink -f "$work/recorder")" "$dosdevices/com5"
}
stop_recorder() {
  kill "$recorder_pid" 2>/dev/null || true
  wait "$recorder_pid" 2>/dev/null || true
}

# The CLI's stderr begins with the message and names the path as it was given.
expect_message() {  # message-start
  head -1 "$work/cli.err" | grep -qF -- "$1" || {
    cat "$work/cli.err"
    fail "(LANG=$LANG) the message does not begin with: $1"
  }
}

path_cases() {
  local tag=${LANG%%.*}
  local dir="Прошивки №1 ü ✓ 😀 $tag"
  mkdir -p "$dir"
  local rom="$dir/прошивка 4.5.rom"
  make_rom "$rom" 3
  # Five folders of 60 characters under this one: over 300 characters from the drive on.
  local deep=$work/$dir
  for part in a b c d e; do deep+="/$(printf "$part%.0s" $(seq 50)) настройки №✓"; done
  mkdir -p "$deep"
  local long_out
  long_out=$(winpath "$deep/настройки ✓.prmz")
  [ ${#long_out} -gt 260 ] || fail "the long path has only ${#long_out} characters"
  local out="$dir/настройки ✓.prmz"

  start_devsim --settings-out "$work/restored.bin"
  run_cli 0 --port 5 upload "$rom"
  run_cli 0 --port 5 backup --output "$out"
  [ "$(stat -c %s "$out")" = 4066 ] || fail "(LANG=$LANG) no 4066-byte backup at $out"
  grep -qxF "Настройки сохранены в файл $out" "$work/cli.out" ||
    { cat "$work/cli.out"; fail "(LANG=$LANG) the backup's message does not name $out"; }
  run_cli 0 --port 5 backup --output "$long_out"
  [ "$(stat -c %s "$deep/настройки ✓.prmz")" = 4066 ] || fail "(LANG=$LANG) no backup at the long path"
  rm -f "$work/restored.bin"
  run_cli 0 --port 5 restore "$(winpath "$work/$out")" --yes
  [ -s "$work/restored.bin" ] || fail "(LANG=$LANG) the restore stored nothing in the device"
  # The default name, in the current folder.
  local before
  before=$(ls "$dir" | grep -c '^20[0-9_]*\.prmz$' || true)
  (cd "$dir" && run_cli 0 --port 5 backup)
  [ "$(ls "$dir" | grep -c '^20[0-9_]*\.prmz$')" -gt "$before" ] ||
    fail "(LANG=$LANG) the backup without --output wrote nothing into $dir"
  # The program itself in such a folder, with the desktop program's ini file beside it, which it
  # reads and never writes.
  local bin="$dir/программа ✓"
  mkdir -p "$bin"
  cp "$cli" "$bin/quorvane-cli.exe"
  printf ' \r\n[RS232]\r\nPort=5\r\n' >"$bin/quorvane.ini"
  cp "$bin/quorvane.ini" "$work/ini.before"
  cli="$bin/quorvane-cli.exe" run_cli 0 --port 5 identify
  grep -qx 'type=0x21 version=0x0405' "$work/cli.out" || fail "(LANG=$LANG) identify from $bin"
  cmp -s "$bin/quorvane.ini" "$work/ini.before" || fail "(LANG=$LANG) the CLI changed its ini file"
  stop_devsim

  run_cli 0 info "$rom"
  grep -qx 'type=0x21 version=0x0405 load_address=0x08004000 pages=3 size=3079' "$work/cli.out" ||
    { cat "$work/cli.out"; fail "(LANG=$LANG) info of $rom"; }
  run_cli 0 info "$long_out"
  grep -q '^version=0x0405 size=4066 ' "$work/cli.out" ||
    { cat "$work/cli.out"; fail "(LANG=$LANG) info of the long path"; }

  # Bad input: refused with the path named as it was given, before anything reaches COM5, and an
  # older settings file of the same name stays as it was.
  local ro="$dir/только чтение ✓"
  mkdir -p "$ro"
  printf 'older' >"$ro/настройки.prmz"
  start_recorder
  run_cli 2 --port 5 upload "$dir/нет такого файла.rom"
  expect_message "Не удалось прочитать файл $dir/нет такого файла.rom: "
  run_cli 2 --port 5 restore "$dir/нет такого файла.prmz" --yes
  expect_message "Не удалось прочитать файл $dir/нет такого файла.prmz: "
  run_cli 2 info "$dir/нет такого файла.prmz"
  expect_message "Не удалось прочитать файл $dir/нет такого файла.prmz: "
  run_cli 2 --port 5 backup --output "$dir/нет папки/настройки.prmz"
  expect_message "the folder $dir/нет папки of --output does not exist"
  # '<' is a character that Windows file systems refuse in a name.
  run_cli 2 --port 5 backup --output "$dir/плохое<имя>.prmz"
  expect_message "Не удалось записать файл $dir/плохое<имя>.prmz: "
  if make_unwritable "$ro"; then
    run_cli 2 --port 5 backup --output "$ro/настройки.prmz"
    expect_message "Не удалось записать файл $ro/настройки.prmz: "
    [ "$(cat "$ro/настройки.prmz")" = older ] || fail "(LANG=$LANG) the older settings file changed"
  else
    echo "(a folder without write permission cannot be made here: that case is left out)"
  fi
  stop_recorder
  [ ! -s "$work/sent.bin" ] || fail "(LANG=$LANG) bytes reached the device before the input was known good"
  echo "LANG=$LANG: upload, backup --output (also longer than 260), restore, info, the default" \
    "backup name, the program in such a folder and the refusals passed with \"$dir\""
}
