#!/usr/bin/env bash
# Builds the program and the command-line companion and makes the Debian package from them:
# $BUILD_DIR/piecework_<version>_<arch>.deb (BUILD_DIR defaults to build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target piecework piecework-cli pw_inidata
(cd "$BUILD_DIR" && cpack -G DEB)
