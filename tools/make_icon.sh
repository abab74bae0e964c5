#!/usr/bin/env bash
# Renders tools/sensor.svg into ui/sensor.ico with four 32-bit images (256, 48, 32, 16).
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils). The result is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 256 48 32 16; do
  rsvg-convert -w "$size" -h "$size" "$here/sensor.svg" -o "$tmp/icon-$size.png"
done
# 256-pixel images are stored as PNG inside the icon (Windows Vista and later), the others as bitmaps.
icotool -c -o "$here/../ui/sensor.ico" --raw="$tmp/icon-256.png" "$tmp/icon-48.png" "$tmp/icon-32.png" "$tmp/icon-16.png"
echo "wrote ui/sensor.ico"
