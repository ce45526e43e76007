#!/bin/sh
# The check of the widget-free folders finds a planted widget include in each form it is written, in a copy of
# the folder layout, and passes the same layout without one.
check=${1:?usage: widget-free-includes-planted.sh CHECK_SCRIPT QT_MODULE_INCLUDE_DIR...}
shift
tree=$(mktemp -d) || exit 2
trap 'rm -rf "$tree"' EXIT
for d in store settings workbook ui/core masterdata/inputcode piecework/bundles payroll/slips payroll/rules ui; do
    mkdir -p "$tree/src/$d"
    printf '#include <QString>\n#include <QImage>\n' >"$tree/src/$d/Clean.h"
done
printf '#include <QWidget>\n' >"$tree/src/ui/Widget.h" # a widget folder may
sh "$check" "$tree/src" "$@" >/dev/null || { echo "a clean tree fails the check" >&2; exit 1; }
for planted in 'ui/core/A.cpp:#include <QPrinter>' 'payroll/rules/B.h:#  include <QtWidgets/QLabel>' \
               'store/C.cpp:#include <qwidget.h>' 'workbook/D.h:#include <QtPrintSupport>'; do
    file=${planted%%:*}
    printf '%s\n' "${planted#*:}" >"$tree/src/$file"
    if sh "$check" "$tree/src" "$@" >/dev/null 2>&1; then
        echo "missed: ${planted#*:} in $file" >&2
        exit 1
    fi
    rm "$tree/src/$file"
done
exit 0
