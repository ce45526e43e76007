#!/usr/bin/env bash
# Installs what is missing, builds once into ./build and runs every test offscreen there. SANITIZE=1 builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan and runs every test there
# instead (the crash harness then makes its light pass: a different sample of kill points each run;
# PW_CRASH_FULL=1 for all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
if [ "${SANITIZE:-0}" = 1 ]; then
  # Any sanitizer report fails its test (cmake/PwSanitize.cmake sets the options; cmake/lsan.supp lists the
  # leaks inside the system libraries that are not ours).
  DIR=${ASAN_BUILD_DIR:-build-asan}
  BUILD_DIR=$DIR BUILD_TYPE=Sanitize scripts/build.sh -DPW_SANITIZE=ON
else
  DIR=${BUILD_DIR:-build}
  BUILD_DIR=$DIR scripts/build.sh -DPW_WERROR=ON
fi
ctest --test-dir "$DIR" --output-on-failure -j"$(nproc)" --timeout 600
