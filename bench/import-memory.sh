#!/usr/bin/env bash
# Peak memory of `piecework-cli import-employees` on the worksheet shapes of bench/workbook_shapes.py (a sheet
# of long formatted numbers, an .xls of long LABEL cells, a valid sheet of 249,999 employees), each into a new
# data file; then the same shapes through the employee import window (BenchImportWindow: the program offscreen,
# the window loads the sheet, maps 代号 and 姓名 and imports, as a clerk would). Prints one line per shape and
# way: the peak resident size, the exit status and the last line it wrote.
# Use a build without sanitizers (they distort memory): BUILD_DIR defaults to build.
#
#   bench/import-memory.sh [SCALE]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
SCALE=${1:-1}
CLI=$BUILD/bin/piecework-cli
WINDOW=$BUILD/bin/BenchImportWindow
SHAPES=$BUILD/bench-data/shapes-$SCALE
for exe in "$CLI" "$WINDOW"; do
  [ -x "$exe" ] || { echo "no $exe: build first (BUILD_DIR=$BUILD scripts/build.sh)" >&2; exit 1; }
done
[ -f "$SHAPES/employees.xlsx" ] || python3 bench/workbook_shapes.py "$SHAPES" "$SCALE"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen PW_SETTINGS_DIR=$WORK/settings HOME=$WORK
printf '| way | shape | file | peak RSS | status | last line |\n|---|---|---|---|---|---|\n'
for way in cli window; do
for shape in formatted.xlsx labels.xls employees.xlsx; do
  db=$WORK/${shape%%.*}-$way.db
  "$CLI" init "$db" >/dev/null
  "$CLI" query "$db" "insert into TGroup(GroupName) values('一车间')" >/dev/null
  set +e
  if [ "$way" = cli ]; then
    /usr/bin/time -v -o "$WORK/time" "$CLI" import-employees "$db" --workshop 1 --year 2024 --month 3 \
      --file "$SHAPES/$shape" --sheet S --map EmployeeNo=F1 Employee=F2 >"$WORK/out" 2>"$WORK/err"
  else
    /usr/bin/time -v -o "$WORK/time" "$WINDOW" "$db" "$SHAPES/$shape" S >"$WORK/out" 2>"$WORK/err"
  fi
  rc=$?
  set -e
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f MB", $2 / 1024}' "$WORK/time")
  # The command's last word is on stderr when it failed; the window's bench says what it imported on stdout.
  if [ "$way" = cli ] || [ ! -s "$WORK/out" ]; then
    last=$( (cat "$WORK/out"; tail -n 1 "$WORK/err") | tail -n 1)
  else
    last=$(tail -n 1 "$WORK/out")
  fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$way" "$shape" "$(du -h "$SHAPES/$shape" | cut -f1)" "$peak" "$rc" "$last"
done
done
