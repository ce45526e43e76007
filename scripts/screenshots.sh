#!/usr/bin/env bash
# Makes the user guide's pictures (docs/images/*.png) again from the real screens, offscreen, on a made-up
# factory. Run it whenever a screen changes, then look the pictures over and commit them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target pw-screenshots
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/pw-screenshots" docs/images
# The first ticket sheet as printed: pw-screenshots writes it as a PDF, its first page becomes the picture.
pdftoppm -r 80 -png -f 1 -l 1 -singlefile docs/images/tickets.pdf docs/images/tickets
rm -f docs/images/tickets.pdf
