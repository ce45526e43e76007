#!/usr/bin/env bash
# Installs what is missing, builds once into ./build-asan with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, and runs every test offscreen there: any sanitizer report fails its test, and the crash
# harness makes its light pass (a different sample of kill points each run; PW_CRASH_FULL=1 for all of them).
# PLAIN=1 builds into ./build without the sanitizers instead (faster tests; the crash harness's full pass in the
# program's journal mode).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
if [ "${PLAIN:-0}" = 1 ]; then
  DIR=${BUILD_DIR:-build}
  BUILD_DIR=$DIR scripts/build.sh -DPW_WERROR=ON
else
  # cmake/PwSanitize.cmake sets the sanitizer options of every test; cmake/lsan.supp lists the leaks inside the
  # system libraries that are not ours.
  DIR=${ASAN_BUILD_DIR:-build-asan}
  BUILD_DIR=$DIR BUILD_TYPE=Sanitize scripts/build.sh -DPW_SANITIZE=ON -DPW_WERROR=ON
fi
ctest --test-dir "$DIR" --output-on-failure -j"$(nproc)" --timeout 900
