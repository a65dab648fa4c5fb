#!/usr/bin/env bash
# Inverts settings bytes in a .prmz file, for a file that differs from its device in known bytes
# (the pictures of step 3's question, the desktop program's runs under wine). The file's
# scrambling is a XOR, so inverting a byte of the file inverts the settings byte it holds: the one
# at address A lies at file offset 2 + A - 32.
#   scripts/change-settings.sh FILE ADDRESS...
set -euo pipefail
file=$1
shift
for address in "$@"; do
  offset=$((address - 30))
  byte=$(od -An -tu1 -j "$offset" -N1 "$file" | tr -d ' ')
  [ -n "$byte" ] || { echo "change-settings: $file has no byte at address $address" >&2; exit 1; }
  printf '%b' "\\0$(printf '%03o' $((byte ^ 255)))" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
done
