#!/usr/bin/env bash
# The connection diagnosis reads the system's real /sys under umockdev, on the udev test bed and
# on two beds made from it: the device with its serial interface and tty (the walk reaches the
# port), the device whose interface 00 has no driver and no tty (no-driver), and no device with
# these ids at all (no-usb-device).
#   tests/packaging/doctor-testbed-test.sh CLI TESTBED
# CLI is a quorvane-cli, TESTBED the umockdev description made from udev-testbed.umockdev.in.
# Needs umockdev and python3.
set -euo pipefail

fail() {
  echo "doctor-testbed-test: FAILED: $*" >&2
  exit 1
}

[ $# = 2 ] || { echo "usage: $0 CLI TESTBED" >&2; exit 2; }
cli=$(readlink -f "$1")
testbed=$(readlink -f "$2")
command -v umockdev-run >/dev/null || fail "umockdev-run is missing"
# umockdev's library is loaded before everything else; a sanitizer build lets it come first.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The test bed's blocks, one device each, without the device's tty and driver, or without the
# device.
python3 - "$testbed" "$work" <<'PY'
import sys
bed, work = sys.argv[1], sys.argv[2]
blocks = open(bed).read().strip().split('\n\n')
device = '/usb1/1-2'
serial = device + '/1-2:1.0'
def path(block):
    return block.split('\n')[0]
no_driver = []
for block in blocks:
    if path(block).startswith('P: /devices/pci0000:00/0000:00:14.0' + serial + '/tty'):
        continue
    if path(block).endswith(serial):
        block = block.replace('E: DRIVER=cdc_acm\n', '')
    no_driver.append(block)
no_device = [b for b in blocks if device not in path(b)]
open(work + '/no-driver.umockdev', 'w').write('\n\n'.join(no_driver) + '\n')
open(work + '/no-device.umockdev', 'w').write('\n\n'.join(no_device) + '\n')
PY

# The finding's code and one of its facts, from --json.
finding() {  # bed fact
  local status=0
  (cd "$work" && umockdev-run -d "$1" -- "$cli" --json doctor >"$work/out.json" 2>"$work/err") ||
    status=$?
  [ "$status" = 1 ] || { cat "$work/err"; fail "doctor on $(basename "$1") ended with $status"; }
  python3 - "$work/out.json" "$2" <<'PY'
import json, sys
finding = json.load(open(sys.argv[1]))['findings'][0]
print(finding['code'], finding['facts'].get(sys.argv[2], '-'))
PY
}

expect() {  # bed fact wanted
  local got
  got=$(finding "$1" "$2")
  [ "$got" = "$3" ] || fail "$(basename "$1"): '$got', not '$3'"
  echo "ok: $(basename "$1") -> $got"
}

# The test bed's node is no terminal, so the walk that found the device, its driver and its tty
# in /sys stops at the port's open.
expect "$testbed" port "port-error /dev/ttyACM0"
expect "$work/no-driver.umockdev" usb_ids "no-driver 04d9:8008"
expect "$work/no-device.umockdev" usb_ids "no-usb-device 04d9:8008"
