#!/usr/bin/env bash
# Runs every benchmark from a clean checkout and prints one table: each figure, the limit it is held against
# (the same work without our layer, measured in the same run), their ratio, the target and whether it is met.
#   installs what is missing, builds the program and the benchmarks (RelWithDebInfo), makes the factory data
#   file once (cached in $BUILD_DIR/bench-data, keyed by size, seed and the generator's sources), runs the
#   benchmarks on copies of it offscreen with scratch settings, prints the table and writes it to
#   $BUILD_DIR/bench-data/figures.md.
# Environment: BUILD_DIR (build), BENCH_SIZE (large; or decade: 10,000,000 piece-work rows over 120 months), BENCH_SEED (1), BENCH_MONTH (0 = the first month),
# BENCH_REPS (7 repetitions of the larger measurements; their medians are shown).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SIZE=${BENCH_SIZE:-large}
SEED=${BENCH_SEED:-1}
MONTH=${BENCH_MONTH:-0}
REPS=${BENCH_REPS:-7}

scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target piecework pw_inidata pw-makefactory BenchRules BenchScreen \
  BenchStartup StartupFloor BenchSlips BenchBundles BenchBoard BenchServer BenchPrices BenchPayRules \
  piecework-cli >/dev/null
BIN=$BUILD_DIR/bin

DATA=$BUILD_DIR/bench-data
mkdir -p "$DATA"
key=$(cat bench/factory/Factory.cpp src/store/schema.sql src/store/inidata.sql | sha1sum | cut -c1-10)
FACTORY=$DATA/factory-$SIZE-$SEED-$key.db
if [ ! -f "$FACTORY" ]; then
  echo "Making the $SIZE factory (seed $SEED) once: $FACTORY"
  rm -f "$FACTORY.tmp"
  PW_INIDATA="$BIN/inidata.db" "$BIN/pw-makefactory" "$FACTORY.tmp" "$SIZE" "$SEED"
  mv "$FACTORY.tmp" "$FACTORY"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
export PW_SETTINGS_DIR=$WORK/settings
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$PW_SETTINGS_DIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
load_before=$(uptime)

run() {  # run NAME COMMAND...: details to the console, the table's rows collected
  echo "== $1"
  shift
  set +e
  "$@" | tee -a "$WORK/log" | grep -v '^ROW'
  local rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" -eq 0 ] || { echo "benchmark failed ($rc): $*" >&2; exit 1; }
}

cp "$FACTORY" "$WORK/rules.db"
run "rules" "$BIN/BenchRules" "$WORK/rules.db" "$MONTH" "$REPS"
# The pay rules on the year's last month, the eleven before it closed: the year to date is read as well.
cp "$FACTORY" "$WORK/payrules.db"
run "pay rules" "$BIN/BenchPayRules" "$WORK/payrules.db" "$((MONTH / 12 * 12 + 11))" "$REPS"
cp "$FACTORY" "$WORK/screen.db"
run "screens" "$BIN/BenchScreen" "$WORK/screen.db" "$MONTH" 3
cp "$FACTORY" "$WORK/slips.db"
run "pay strips and statements" "$BIN/BenchSlips" "$WORK/slips.db" "$MONTH" 5
cp "$FACTORY" "$WORK/bundles.db"
run "bundle tickets and scan entry" "$BIN/BenchBundles" "$WORK/bundles.db" 3
cp "$FACTORY" "$WORK/board.db"
run "production board" "$BIN/BenchBoard" "$WORK/board.db" "$MONTH" 5
cp "$FACTORY" "$WORK/prices.db"
run "dated prices" "$BIN/BenchPrices" "$WORK/prices.db" "$MONTH" "$REPS"
cp "$FACTORY" "$WORK/start.db"
run "start-up" "$BIN/BenchStartup" "$(realpath "$BIN/piecework")" "$WORK/start.db" 11
# The server: a private cluster in a temporary folder (the tests' own set-up, here with the server's usual sync to
# disk), the factory copied into a database there, the hot paths beside the same SQL through bare libpq.
STATE=$WORK/server.state
trap 'sh tests/support/server-cluster.sh stop "$STATE"; rm -rf "$WORK"' EXIT
sh tests/support/server-cluster.sh start "$STATE" "$BIN/piecework-cli" --durable
PGHOST=$(sed -n 's/^host=//p' "$STATE")
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
"$pgbin/psql" -X -q -h "$PGHOST" -U pw_owner -d postgres -c "CREATE DATABASE bench TEMPLATE pw_template"
URL="postgresql://pw_owner@/bench?host=$PGHOST&port=5432"
echo "== copying the factory to the server"
"$BIN/piecework-cli" copy "$FACTORY" "$URL" | tail -n 1
run "server" "$BIN/BenchServer" "$URL" "$MONTH" "$REPS"
load_after=$(uptime)

{
  echo "Figures of \`scripts/bench.sh\` ($SIZE factory, seed $SEED), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores."
  echo "Load before: ${load_before#*load average: }; after: ${load_after#*load average: } (1, 5, 15 minutes)."
  echo
  echo "| what | figure | limit | ratio | target | |"
  echo "|---|---:|---:|---:|---|---|"
  grep '^ROW' "$WORK/log" | cut -f2- | awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6 }'
} > "$DATA/figures.md"
echo
cat "$DATA/figures.md"
