#!/bin/sh
# The widget-free folders (the store, settings, workbook, every rules/ folder, ui/core, masterdata/inputcode,
# piecework/bundles, payroll/slips) include no Qt Widgets or Qt PrintSupport header: the command line links them
# without either module. Header names come from the modules' include folders given after SOURCE_DIR; lists every
# include of one and fails when there is one.
src=${1:?usage: widget-free-includes.sh SOURCE_DIR QT_MODULE_INCLUDE_DIR...}
shift
[ $# -gt 0 ] || { echo "no Qt Widgets or PrintSupport include folder given" >&2; exit 2; }
names=$(mktemp) || exit 2
trap 'rm -f "$names" "$names.hits"' EXIT
for dir in "$@"; do
    [ -d "$dir" ] || { echo "no include folder $dir" >&2; exit 2; }
    basename "$dir" >>"$names"
    ls "$dir" >>"$names"
done
[ "$(wc -l <"$names")" -gt 10 ] || { echo "too few header names in $*" >&2; exit 2; }

dirs=$(cd "$src" && { find store settings workbook ui/core masterdata/inputcode piecework/bundles payroll/slips \
           -maxdepth 0 -type d && find . -mindepth 2 -maxdepth 2 -type d -name rules | sed 's#^\./##'; }) ||
    { echo "a widget-free folder is missing under $src" >&2; exit 2; }
found=0
for d in $dirs; do
    # "#include <QtWidgets/QWidget>", "#include <QWidget>", "#include <qprinter.h>": the name after the module.
    grep -rnIE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' --include='*.h' --include='*.cpp' "$src/$d" |
        while IFS= read -r line; do
            header=$(printf '%s\n' "$line" | sed -E 's/.*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/')
            case $header in
            QtWidgets | QtWidgets/* | QtPrintSupport | QtPrintSupport/*) printf '%s\n' "$line" ;;
            */*) ;;
            *) grep -qxF "$header" "$names" && printf '%s\n' "$line" ;;
            esac
        done
done >"$names.hits"
if [ -s "$names.hits" ]; then
    cat "$names.hits"
    found=1
fi
rm -f "$names.hits"
if [ $found -ne 0 ]; then
    echo "a widget-free folder includes a Qt Widgets or Qt PrintSupport header: move the code to a widget library" >&2
    exit 1
fi
exit 0
