#!/usr/bin/env bash
# Makes the program's square icons from its picture: the 150 × 150 square of
# resources/picture.png around the microcontroller on its left, on the picture's green, with the
# corners rounded like the picture's own, scaled to each size of the hicolor theme.
#   make-icons.sh PICTURE OUTPUT_FOLDER
# writes OUTPUT_FOLDER/<size>x<size>/apps/quorvane.png for each size.
set -euo pipefail

picture=$1
out=$2
sizes=(16 22 24 32 48 64 128)

# /usr/bin/convert: ImageMagick itself, whatever else is first on the PATH.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$convert" "$picture" -crop 150x150+17+5 +repage "$work/square.png"
"$convert" -size 150x150 xc:none -fill white -draw 'roundrectangle 0,0 149,149 20,20' "$work/mask.png"
"$convert" "$work/square.png" "$work/mask.png" -compose DstIn -composite "$work/icon.png"

for size in "${sizes[@]}"; do
  mkdir -p "$out/${size}x${size}/apps"
  # -strip: no time stamps or other metadata, so the same picture makes the same bytes.
  "$convert" "$work/icon.png" -filter Lanczos -resize "${size}x${size}" -strip \
    "PNG32:$out/${size}x${size}/apps/quorvane.png"
done
