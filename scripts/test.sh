#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen; then builds the tests a second time with
# AddressSanitizer and UndefinedBehaviorSanitizer (into build-asan) and runs them again there.
# SKIP_SANITIZERS=1 leaves the second run out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  # Any sanitizer report fails its test (cmake/PwSanitize.cmake sets the options; cmake/lsan.supp lists the
  # leaks inside the system libraries that are not ours).
  ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
  LAUNCHER=()
  command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$ASAN_DIR" -DCMAKE_BUILD_TYPE=Sanitize -DPW_SANITIZE=ON "${LAUNCHER[@]}" >/dev/null
  cmake --build "$ASAN_DIR" -j"$(nproc)"
  ctest --test-dir "$ASAN_DIR" --output-on-failure -j"$(nproc)" --timeout 600
fi
