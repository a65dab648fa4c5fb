#!/usr/bin/env bash
# Proves what the udev rule does to real device descriptions, not only that udev parses it:
#   tests/packaging/udev-rule-test.sh RULE TESTBED
# RULE is a rule file (installed or built), TESTBED the umockdev description made from
# udev-testbed.umockdev.in at build time: the Quorvane device with its serial port on its
# interface (ttyACM0) and, as a device of these ids may have, a second CDC-ACM function on
# interface 02 (ttyACM1); and another maker's CDC-ACM device (ttyACM2). udevadm test runs for each tty of the test bed under
# umockdev, in a mount namespace of its own whose /dev, /run and /etc/udev/rules.d are empty
# (udevadm test makes the links and the database entries it describes), so nothing of the
# machine's changes. Needs umockdev, udev and unshare; runs as root, or in a user namespace.
set -euo pipefail

fail() {
  echo "udev-rule-test: FAILED: $*" >&2
  exit 1
}

[ $# = 2 ] || { echo "usage: $0 RULE TESTBED" >&2; exit 2; }
rule=$(readlink -f "$1")
testbed=$(readlink -f "$2")
[ -f "$rule" ] || fail "no rule $1"
[ -f "$testbed" ] || fail "no test bed $2"
for tool in umockdev-run udevadm unshare; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

# What udevadm test says for one tty of the test bed, with the rule among the system's rules.
udev_for() {  # tty
  local namespace=(unshare --mount --propagation private)
  [ "$(id -u)" = 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
  "${namespace[@]}" bash -s "$rule" "$testbed" "$1" <<'EOF'
set -e
rule=$1 testbed=$2 tty=$3
keep=$(mktemp -d)
mount --rbind /dev "$keep"
mount -t tmpfs -o mode=755 tmpfs /dev
for node in null zero random urandom; do
  touch "/dev/$node"
  mount --bind "$keep/$node" "/dev/$node"
done
mkdir /dev/pts
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts /dev/pts
ln -s pts/ptmx /dev/ptmx
mount -t tmpfs tmpfs /run
mkdir -p /etc/udev/rules.d
mount -t tmpfs tmpfs /etc/udev/rules.d
cp "$rule" /etc/udev/rules.d/70-quorvane.rules
umockdev-run --device "$testbed" -- udevadm test "/sys/class/tty/$tty" 2>&1
EOF
}

# The property's value in udevadm test's listing.
property() {  # name listing
  sed -n "s/^$1=//p" <<<"$2" | tail -1
}

check() {  # tty access(yes|no) name(yes|no) modem-manager-ignores(yes|no) what
  local tty=$1 access=$2 name=$3 ignored=$4 what=$5
  local out
  out=$(udev_for "$tty") || { echo "$out"; fail "udevadm test $tty"; }
  grep -q "Reading rules file: /etc/udev/rules.d/70-quorvane.rules" <<<"$out" ||
    { echo "$out"; fail "udev did not read the rule"; }
  if grep -E "70-quorvane.rules:[0-9]+ " <<<"$out" | grep -vE " (LINK|TAG|ENV|IMPORT|GOTO|LABEL) "; then
    fail "udev complains about the rule"
  fi
  local tags links n=${tty#ttyACM}
  tags=$(property CURRENT_TAGS "$out")
  links=$(property DEVLINKS "$out")
  [ "$([[ :$tags: == *:uaccess:* ]] && echo yes || echo no)" = "$access" ] ||
    { echo "$out"; fail "$what ($tty): seat access should be $access; tags $tags"; }
  [ "$([[ " $links " == *" /dev/quorvane-$n "* ]] && echo yes || echo no)" = "$name" ] ||
    { echo "$out"; fail "$what ($tty): /dev/quorvane-$n should be $name; links $links"; }
  [ "$([ "$(property ID_MM_DEVICE_IGNORE "$out")" = 1 ] && echo yes || echo no)" = "$ignored" ] ||
    { echo "$out"; fail "$what ($tty): ModemManager's ignore should be $ignored"; }
  echo "$what ($tty): access $access, /dev/quorvane-$n $name, ModemManager ignores it $ignored"
}

check ttyACM0 yes yes yes "the device's serial interface"
check ttyACM1 no no yes "the same device's second serial interface"
check ttyACM2 no no no "another maker's serial device"
