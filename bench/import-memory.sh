#!/usr/bin/env bash
# Peak memory of `piecework-cli import-employees` on the worksheet shapes of bench/workbook_shapes.py (a sheet
# of long formatted numbers, an .xls of long LABEL cells, a valid sheet of 249,999 employees), each into a new
# data file. Prints one line per shape: the peak resident size, the exit status and the last line it wrote.
# Use a build without sanitizers (they distort memory): BUILD_DIR defaults to build.
#
#   bench/import-memory.sh [SCALE]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
SCALE=${1:-1}
CLI=$BUILD/bin/piecework-cli
SHAPES=$BUILD/bench-data/shapes-$SCALE
[ -x "$CLI" ] || { echo "no $CLI: build first (BUILD_DIR=$BUILD scripts/build.sh)" >&2; exit 1; }
[ -f "$SHAPES/employees.xlsx" ] || python3 bench/workbook_shapes.py "$SHAPES" "$SCALE"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen PW_SETTINGS_DIR=$WORK/settings HOME=$WORK
printf '| shape | file | peak RSS | status | last line |\n|---|---|---|---|---|\n'
for shape in formatted.xlsx labels.xls employees.xlsx; do
  db=$WORK/${shape%%.*}.db
  "$CLI" init "$db" >/dev/null
  "$CLI" query "$db" "insert into TGroup(GroupName) values('一车间')" >/dev/null
  set +e
  /usr/bin/time -v -o "$WORK/time" "$CLI" import-employees "$db" --workshop 1 --year 2024 --month 3 \
    --file "$SHAPES/$shape" --sheet S --map EmployeeNo=F1 Employee=F2 >"$WORK/out" 2>"$WORK/err"
  rc=$?
  set -e
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f MB", $2 / 1024}' "$WORK/time")
  last=$( (cat "$WORK/out"; tail -n 1 "$WORK/err") | tail -n 1)
  printf '| %s | %s | %s | %s | %s |\n' "$shape" "$(du -h "$SHAPES/$shape" | cut -f1)" "$peak" "$rc" "$last"
done
