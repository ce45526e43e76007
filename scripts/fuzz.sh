#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz and runs each for SECONDS (default 600), two at a time. A crash, a hang (one input running
# longer than FUZZ_TIMEOUT seconds) or an allocation beyond FUZZ_RSS_MB is a finding: the input is kept in
# build-fuzz/findings/ and the script ends with status 1. Corpora grow in build-fuzz/corpus/ across runs.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-600}
[ $# -gt 0 ] && shift
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
TIMEOUT=${FUZZ_TIMEOUT:-10}
RSS_MB=${FUZZ_RSS_MB:-2048}
ALL=(fuzz_workbook fuzz_xlsx_parts fuzz_ini fuzz_codetable fuzz_typed_rules)
if [ $# -gt 0 ]; then TARGETS=("$@"); else TARGETS=("${ALL[@]}"); fi

scripts/install-deps.sh --fuzz
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}"

# Seed corpora: the test fixtures and a few small generated inputs.
CORPUS=$BUILD/corpus
FINDINGS=$BUILD/findings
LOGS=$BUILD/logs
mkdir -p "$FINDINGS" "$LOGS"
seed() {  # seed TARGET NAME BYTES(printf format)
  mkdir -p "$CORPUS/$1"
  # shellcheck disable=SC2059
  printf "$3" >"$CORPUS/$1/seed-$2"
}
mkdir -p "$CORPUS"/{fuzz_workbook,fuzz_xlsx_parts,fuzz_ini,fuzz_codetable,fuzz_typed_rules}
cp tests/fixtures/*/*.xls tests/fixtures/*/*.xlsx "$CORPUS/fuzz_workbook/"
# The shapes that once passed the reader's memory (long formatted numbers, long LABEL cells, a long valid
# sheet), small.
SHAPES=$BUILD/shapes
python3 bench/workbook_shapes.py "$SHAPES" 0.0002
for f in "$SHAPES"/*; do cp "$f" "$CORPUS/fuzz_workbook/seed-shape-${f##*/}"; done
# The parts of each .xlsx fixture joined by NUL bytes, in the order FuzzXlsxParts.cpp packs them.
python3 - "$CORPUS/fuzz_xlsx_parts" tests/fixtures/*/*.xlsx "$SHAPES"/*.xlsx <<'PY'
import os, sys, zipfile
parts = ["_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
         "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"]
for path in sys.argv[2:]:
    try:
        z = zipfile.ZipFile(path)
    except zipfile.BadZipFile:
        continue
    names = set(z.namelist())
    data = b"\0".join(z.read(p) if p in names else b"" for p in parts)
    open(os.path.join(sys.argv[1], "seed-" + os.path.basename(path)), "wb").write(data)
PY
# The shapes that once exhausted the reader, small: deep nesting in a shared and an inline string, and parts
# full of empty entries (shared strings, cell formats, sheets), as parts and as whole workbooks.
python3 - "$CORPUS" <<'PY'
import io, os, sys, zipfile
ns = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rels = (b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
        b'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
book_rels = (b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             b'<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>'
             b'<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>'
             b'<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>')
def book(extra=b''):
    return (b'<workbook ' + ns + b' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
            b'<sheet name="S" sheetId="1" r:id="rId1"/>' + extra + b'</sheets></workbook>')
deep = b'<x>' * 300 + b'</x>' * 300
sheet = b'<worksheet ' + ns + b'><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>'
shapes = {
    'deep-si': (book(), b'<sst ' + ns + b'><si><t>' + deep + b'</t></si></sst>', b'<styleSheet/>', sheet),
    'deep-is': (book(), b'<sst/>', b'<styleSheet/>', b'<worksheet ' + ns + b'><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>'
                + deep + b'</t></is></c></row></sheetData></worksheet>'),
    'many-si': (book(), b'<sst ' + ns + b'>' + b'<si/>' * 2000 + b'</sst>', b'<styleSheet/>', sheet),
    'many-xf': (book(), b'<sst ' + ns + b'><si><t>a</t></si></sst>',
                b'<styleSheet ' + ns + b'><cellXfs>' + b'<xf/>' * 2000 + b'</cellXfs></styleSheet>', sheet),
    'many-sheets': (book(b'<sheet/>' * 2000), b'<sst ' + ns + b'><si><t>a</t></si></sst>', b'<styleSheet/>', sheet),
}
for name, (wb, sst, styles, ws) in shapes.items():
    parts = [rels, wb, book_rels, sst, styles, ws, b'']
    open(os.path.join(sys.argv[1], 'fuzz_xlsx_parts', 'seed-' + name), 'wb').write(b'\0'.join(parts))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for path, data in zip(['_rels/.rels', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels', 'xl/sharedStrings.xml',
                               'xl/styles.xml', 'xl/worksheets/sheet1.xml'], parts):
            if data:
                z.writestr(path, data)
    open(os.path.join(sys.argv[1], 'fuzz_workbook', 'seed-' + name + '.xlsx'), 'wb').write(buf.getvalue())
PY
seed fuzz_ini utf8 '[RightInfo]\r\nCaption=计件工资\r\nCompany = "某鞋厂"\r\n; comment\r\n[Other]\r\nCaption=x\r\n'
seed fuzz_ini bom '\xef\xbb\xbf[RightInfo]\nTel=123\n#c\nTel=456\n'
seed fuzz_ini gbk '[RIGHTINFO]\r\nCaption=\xbc\xc6\xbc\xfe\xb9\xa4\xd7\xca\r\nAddress=\r\n'
head -c 2000 src/masterdata/inputcode/codetable/MYWB.txt >"$CORPUS/fuzz_codetable/seed-head"
{ sed -n '3000,3040p' src/masterdata/inputcode/codetable/MYWB.txt; tail -n 2 src/masterdata/inputcode/codetable/MYWB.txt;
  printf '\0张三 Li-4 车间'; } >"$CORPUS/fuzz_codetable/seed-middle"
seed fuzz_typed_rules month '2024\x003'
seed fuzz_typed_rules month2 ' 2026 \x0012'
seed fuzz_typed_rules numbers '12.500\n-3\n1,234.5\n1.5E3\n001\n1234567890123456\n.5\n'
seed fuzz_typed_rules dates '2026-03-01\n2026/3/1\n2026-03-01 08:30:00\n08:30\n1900-02-29\n'

run() {
  local t=$1 dict=()
  [ "$t" = fuzz_xlsx_parts ] && dict=(-dict="$ROOT/fuzz/xlsx.dict")
  "$BUILD/bin/$t" "$CORPUS/$t" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" \
    -rss_limit_mb="$RSS_MB" -malloc_limit_mb="$RSS_MB" -artifact_prefix="$FINDINGS/$t-" -print_final_stats=1 \
    >"$LOGS/$t.log" 2>&1
}

status=0
set +e
for ((i = 0; i < ${#TARGETS[@]}; i += 2)); do
  pids=()
  for t in "${TARGETS[@]:i:2}"; do
    run "$t" &
    pids+=("$!:$t")
  done
  for p in "${pids[@]}"; do
    wait "${p%%:*}"
    rc=$?
    t=${p#*:}
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$LOGS/$t.log" | grep -o '[0-9]*$')
    if [ "$rc" -eq 0 ]; then
      echo "$t: no finding in ${SECONDS_EACH}s, ${runs:-?} runs"
    else
      echo "$t: FINDING (status $rc), see $LOGS/$t.log and $FINDINGS/"
      status=1
    fi
  done
done
exit $status
