#!/usr/bin/env bash
# Proves what the udev rule does to real device descriptions, not only that udev parses it:
#   tests/packaging/udev-rule-test.sh RULE TESTBED
# RULE is a rule file (installed or built), TESTBED the umockdev description made from
# udev-testbed.umockdev.in at build time: the Quorvane device with its serial port on its
# interface (ttyACM0) and, as a device of these ids may have, a second CDC-ACM function on
# interface 02 (ttyACM1); and another maker's CDC-ACM device (ttyACM2).
#
# udevadm test makes the links and database entries it describes (in /dev and /run/udev), so it
# runs for each tty of the test bed under umockdev in a small root of its own: the system's /usr
# and /etc bound in, an empty /etc/udev/rules.d holding only the rule, empty /dev, /run and /tmp.
# That root lives on a tmpfs mounted over /dev/pts in a mount namespace of the test's own, after
# /dev has been made private there: /dev/pts is a mount point on every system with terminals,
# also in a chroot, where / itself is none and could not be made private. So no mount the test
# makes is seen outside it, and nothing of the machine changes. Runs as root, or in a user
# namespace. Needs umockdev, udev and unshare.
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
for tool in umockdev-run udevadm unshare chroot; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -d /etc/udev/rules.d ] || fail "no /etc/udev/rules.d (is udev installed?)"

# What udevadm test says for one tty of the test bed, with the rule among the system's rules.
udev_for() {  # tty
  local namespace=(unshare --mount --propagation unchanged)
  [ "$(id -u)" = 0 ] || namespace=(unshare --user --map-root-user --mount --propagation unchanged)
  "${namespace[@]}" bash -s "$rule" "$testbed" "$1" <<'EOF'
set -e
rule=$1 testbed=$2 tty=$3
# Nothing mounted below /dev from here on reaches another namespace.
mount --make-rprivate /dev
mount -t tmpfs -o mode=755 tmpfs /dev/pts
root=/dev/pts/root
mkdir -p "$root"/{usr,etc,proc,sys,dev/pts,run,tmp}
# A bound tree is made private before anything is mounted on it.
bind() {  # source target
  mount --rbind "$1" "$2"
  mount --make-rprivate "$2"
}
bind /usr "$root/usr"
bind /etc "$root/etc"
bind /proc "$root/proc"
for top in bin sbin lib lib32 lib64 libx32; do
  if [ -L "/$top" ]; then
    ln -s "$(readlink "/$top")" "$root/$top"
  elif [ -d "/$top" ]; then
    mkdir "$root/$top"
    bind "/$top" "$root/$top"
  fi
done
mount -t tmpfs tmpfs "$root/etc/udev/rules.d"
cp "$rule" "$root/etc/udev/rules.d/70-quorvane.rules"
for node in null zero random urandom; do
  touch "$root/dev/$node"
  mount --bind "/dev/$node" "$root/dev/$node"
done
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
cp "$testbed" "$root/tmp/testbed.umockdev"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin TMPDIR=/tmp \
  umockdev-run --device /tmp/testbed.umockdev -- udevadm test "/sys/class/tty/$tty" 2>&1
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
