#!/usr/bin/env bash
# Redraws the committed PNG sizes of the application icon from piecework.svg (needs rsvg-convert, Debian
# package librsvg2-bin). logo.jpg, the about box's picture, is the 96-pixel icon on white saved as JPEG.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 32 48 64 128 256; do
  rsvg-convert -w "$s" -h "$s" piecework.svg -o "icons/piecework-$s.png"
done
