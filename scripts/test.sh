#!/usr/bin/env bash
# Installs what is missing, builds every target once with AddressSanitizer and UndefinedBehaviorSanitizer (into
# build-asan) and runs every test offscreen there: one build that checks the results and the memory use at once.
# The crash harness makes its light pass there (a different sample of kill points each run; PW_CRASH_FULL=1 for
# all of them). SKIP_SANITIZERS=1 builds and runs the tests without sanitizers in ./build instead, a quicker
# check while working.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
if [ "${SKIP_SANITIZERS:-0}" = 1 ]; then
  DIR=${BUILD_DIR:-build}
  BUILD_DIR=$DIR scripts/build.sh
else
  # Any sanitizer report fails its test (cmake/PwSanitize.cmake sets the options; cmake/lsan.supp lists the
  # leaks inside the system libraries that are not ours).
  DIR=${ASAN_BUILD_DIR:-build-asan}
  BUILD_DIR=$DIR BUILD_TYPE=Sanitize scripts/build.sh -DPW_SANITIZE=ON
fi
ctest --test-dir "$DIR" --output-on-failure -j"$(nproc)" --timeout 600
