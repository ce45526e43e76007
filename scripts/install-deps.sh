#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent; quiet when all is present.
set -euo pipefail
PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n
  qt6-charts-dev libqt6charts6 libqt6opengl6-dev
  libxlsxwriter-dev libzip-dev zlib1g-dev libzint-dev
  zbar-tools
  sqlite3 libsqlite3-dev
  libqt6sql6-psql libpq-dev postgresql postgresql-contrib
  fonts-wqy-microhei
  poppler-utils
  dpkg-dev file
  clang-format
)
# scripts/fuzz.sh also needs clang and its libFuzzer runtime; the normal build does not.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
# tools/mkcodetable reads these to regenerate the committed input-code tables; the normal build does not.
if [ "${1:-}" = "--codetable" ]; then
  PACKAGES+=(python3 unicode-data rime-data-wubi rime-data-pinyin-simp)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
