#!/usr/bin/env bash
# Renders tools/sensor.svg into ui/sensor.ico with four 32-bit images (256, 48, 32, 16),
# and into tools/icons/<size>.png for the desktop menu (installed into the hicolor theme).
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils). The results are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 256 48 32 16; do
  rsvg-convert -w "$size" -h "$size" "$here/sensor.svg" -o "$tmp/icon-$size.png"
done
mkdir -p "$here/icons"
for size in 256 48 32 16; do cp "$tmp/icon-$size.png" "$here/icons/$size.png"; done
echo "wrote tools/icons/*.png"
# 256-pixel images are stored as PNG inside the icon (Windows Vista and later), the others as bitmaps.
icotool -c -o "$here/../ui/sensor.ico" --raw="$tmp/icon-256.png" "$tmp/icon-48.png" "$tmp/icon-32.png" "$tmp/icon-16.png"
echo "wrote ui/sensor.ico"
