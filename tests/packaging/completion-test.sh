#!/usr/bin/env bash
# The bash completion of quorvane-cli, called as bash calls it on a few command lines:
#   tests/packaging/completion-test.sh COMPLETION CLI DEVSIM
# COMPLETION is the completion file (built or installed), CLI a quorvane-cli and DEVSIM a
# quorvane-devsim. The CLI is copied into a folder of its own with an ini file beside it whose
# [Ports] section makes COM3 the simulated device, so that the completion, which asks the CLI for
# its ports, is offered that port. Needs bash-completion.
set -uo pipefail

fail() {
  echo "completion-test: FAILED: $*" >&2
  exit 1
}

[ $# = 3 ] || { echo "usage: $0 COMPLETION CLI DEVSIM" >&2; exit 2; }
completion=$(readlink -f "$1")
framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || fail "bash-completion is not installed ($framework)"

work=$(mktemp -d)
devsim_pid=
trap '[ -z "$devsim_pid" ] || kill "$devsim_pid"; rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/files"
cp "$2" "$work/bin/quorvane-cli" || fail "cannot copy $2"
cli=$work/bin/quorvane-cli
device=$work/device
"$3" --link "$device" >"$work/devsim.log" 2>&1 &
devsim_pid=$!
for _ in $(seq 50); do [ -e "$device" ] && break; sleep 0.1; done
[ -e "$device" ] || { cat "$work/devsim.log"; fail "quorvane-devsim made no pty"; }
printf '[Ports]\r\nCOM3=%s\r\n' "$device" >"$work/bin/quorvane.ini"

# shellcheck source=/dev/null
. "$framework"
# shellcheck source=/dev/null
. "$completion"
function=$(complete -p quorvane-cli 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || fail "$completion registers no completion for quorvane-cli"

cd "$work/files" || fail "cd $work/files"
mkdir firmware
touch fw.rom old.rom b.prmz notes.txt

# What bash offers for the command line, the cursor at its end, one word a line, sorted. The
# first word stands for the CLI being completed.
offers() {  # line
  local line=${1/#quorvane-cli/$cli}
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" quorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
expect() {  # line offers...
  local line=$1
  shift
  local want got
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ' | sed 's/ $//')
  got=$(offers "$line")
  if [ "$got" = "$want" ]; then
    echo "ok: '$line' -> $got"
  else
    echo "completion-test: '$line' offers '$got', not '$want'" >&2
    failures=$((failures + 1))
  fi
}

global=(--auto --connect-timeout --device --help --json --port --trace --version)
expect "quorvane-cli " backup diff doctor identify info line ports restore service upload
expect "quorvane-cli re" restore
expect "quorvane-cli --" "${global[@]}"
expect "quorvane-cli --json " backup diff doctor identify info line ports restore service upload
expect "quorvane-cli upload " firmware fw.rom old.rom
expect "quorvane-cli service f" firmware fw.rom
expect "quorvane-cli restore " b.prmz firmware
expect "quorvane-cli info " b.prmz firmware fw.rom old.rom
expect "quorvane-cli upload fw.rom " ""
expect "quorvane-cli backup --output " b.prmz firmware fw.rom notes.txt old.rom
expect "quorvane-cli --trace t.trace backup --" "${global[@]}" --output
expect "quorvane-cli restore b.prmz --" "${global[@]}" --areas --dry-run --settle --verify \
  --wait-replug --yes
expect "quorvane-cli upload --" "${global[@]}" --no-safety-copy
expect "quorvane-cli line " backup diff identify restore service upload
expect "quorvane-cli line upload " firmware fw.rom old.rom
expect "quorvane-cli line --count 5 restore " b.prmz firmware
expect "quorvane-cli line backup --" "${global[@]}" --count --journal --output-dir \
  --stop-on-failure
expect "quorvane-cli line restore b.prmz --" "${global[@]}" --areas --count --journal \
  --output-dir --settle --stop-on-failure --verify
# diff takes a second file, a line's diff only one; the list of areas is the user's to write.
expect "quorvane-cli diff " b.prmz firmware
expect "quorvane-cli diff b.prmz " b.prmz firmware
expect "quorvane-cli diff b.prmz b.prmz " ""
expect "quorvane-cli line diff b.prmz " ""
expect "quorvane-cli restore b.prmz --areas " ""
expect "quorvane-cli diff b.prmz --" "${global[@]}"
expect "quorvane-cli line backup --output-dir " firmware
expect "quorvane-cli --port " 3
expect "quorvane-cli --port=" 3
expect "quorvane-cli --device " "$device"
expect "quorvane-cli doctor --" "${global[@]}" --bundle --journal
expect "quorvane-cli --connect-timeout " ""
[ "$failures" = 0 ] || fail "$failures command lines"
