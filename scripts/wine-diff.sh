# shellcheck shell=bash
# The Windows CLI's comparison of settings, sourced by scripts/test-wine.sh (part cli): its helpers
# (start_devsim, stop_devsim, run_cli, fail, step) and variables ($root, $work, $locales) are that
# script's. The files lie in a folder with a Cyrillic name, under an English and a Russian system
# locale.

# A backup of the simulated device on COM5, a copy of it with three bytes changed (two in area 2,
# one in area 3), then: diff of the two files and of each with the device, and a restore's dry
# run, which writes nothing; every exit status as diff answers.
cli_diff() {
  step "diff and restore --dry-run through COM5, the files in a Cyrillic folder"
  local lang
  for lang in "${locales[@]}"; do
    LANG=$lang diff_cases
  done
}

diff_cases() {
  local dir="Сравнение настроек ${LANG%%.*}"
  mkdir -p "$dir"
  local saved="$dir/до правки.prmz" changed="$dir/после правки.prmz"
  start_devsim --settings-out "$work/diffed.bin"
  run_cli 0 --port 5 backup --output "$saved"
  cp "$saved" "$changed"
  "$root/scripts/change-settings.sh" "$changed" 130 131 300

  run_cli 0 --port 5 diff "$saved"
  grep -qx 'area 2 device_start=0x0080 file_start=0x0080 length=96: same' "$work/cli.out" ||
    { cat "$work/cli.out"; fail "(LANG=$LANG) diff with the device: area 2 is not the same"; }
  run_cli 1 --port 5 diff "$saved" "$changed"
  grep -qx 'area 2 device_start=0x0080 file_start=0x0080 length=96: 2 bytes differ' "$work/cli.out" &&
    grep -q '^area 3 offset 44: ' "$work/cli.out" ||
    { cat "$work/cli.out"; fail "(LANG=$LANG) diff of the two files"; }

  # The dry run reads and compares. The simulator writes its memory out after every StoreArea
  # (and at its exit): a file there before it stops means an area was written.
  rm -f "$work/diffed.bin"
  run_cli 1 --port 5 --json restore "$changed" --dry-run
  grep -q '"command":"restore","ok":false,"exit":1,.*"diff":{"same":false,"differing":3,' "$work/cli.out" ||
    { cat "$work/cli.out"; fail "(LANG=$LANG) restore --dry-run --json"; }
  grep -q '^area 2 offset 2: ' "$work/cli.err" ||
    { cat "$work/cli.err"; fail "(LANG=$LANG) restore --dry-run: no text on stderr"; }
  [ ! -e "$work/diffed.bin" ] || fail "(LANG=$LANG) restore --dry-run wrote into the device"
  stop_devsim
  run_cli 2 --port 5 diff "$dir/нет такого.prmz"
  echo "diff and restore --dry-run with $dir, LANG=$LANG: 0, 1 and 2 as diff answers; nothing written"
}
