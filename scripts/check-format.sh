#!/bin/sh
# Fails when a C++ source of the tree is not laid out as .clang-format says, naming the files and the command
# that lays them out. Part of the test command (ctest's SourcesFormatted), so that no file drifts again.
cd "$(dirname "$0")/.." || exit 2
command -v clang-format >/dev/null || { echo "clang-format is missing: run scripts/install-deps.sh" >&2; exit 2; }
files=$(find src tests bench tools fuzz \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
bad=""
for f in $files; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad="$bad $f"
done
if [ -n "$bad" ]; then
    echo "not laid out as .clang-format says (clang-format -i FILE):" >&2
    for f in $bad; do echo "  $f" >&2; done
    exit 1
fi
exit 0
