#!/usr/bin/env bash
# Makes the program's square icons from its picture: the 150 × 150 square of
# resources/picture.png around the microcontroller on its left, on the picture's green, with the
# corners rounded like the picture's own, scaled to each size.
#   make-icons.sh PICTURE OUTPUT_FOLDER
#       writes OUTPUT_FOLDER/<size>x<size>/apps/quorvane.png for each size of the hicolor theme
#   make-icons.sh --ico PICTURE FILE.ico
#       writes one Windows icon holding every size Windows asks for, 16 to 256 pixels, for the
#       executables' resources (Explorer, the taskbar, the title bar at every scaling)
set -euo pipefail

ico=
if [ "${1:-}" = --ico ]; then
  ico=1
  shift
fi
picture=$1
out=$2
sizes=(16 22 24 32 48 64 128)
# The small icon at 100 to 200 % (16..32), the large one (32..64), Explorer's views (96..256).
ico_sizes=(16 20 24 32 40 48 64 96 128 256)

# /usr/bin/convert: ImageMagick itself, whatever else is first on the PATH.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$convert" "$picture" -crop 150x150+17+5 +repage "$work/square.png"
"$convert" -size 150x150 xc:none -fill white -draw 'roundrectangle 0,0 149,149 20,20' "$work/mask.png"
"$convert" "$work/square.png" "$work/mask.png" -compose DstIn -composite "$work/icon.png"

# One size of the icon; -strip: no time stamps or other metadata, so the same picture makes the
# same bytes.
scaled() {  # size file
  "$convert" "$work/icon.png" -filter Lanczos -resize "$1x$1" -strip "PNG32:$2"
}

if [ -n "$ico" ]; then
  frames=()
  for size in "${ico_sizes[@]}"; do
    scaled "$size" "$work/$size.png"
    frames+=("$work/$size.png")
  done
  # ImageMagick keeps the 256-pixel image as PNG and the others as 32-bit bitmaps with alpha,
  # which every Windows from 7 on reads.
  mkdir -p "$(dirname "$out")"
  "$convert" "${frames[@]}" "$out"
  exit 0
fi

for size in "${sizes[@]}"; do
  mkdir -p "$out/${size}x${size}/apps"
  scaled "$size" "$out/${size}x${size}/apps/quorvane.png"
done
