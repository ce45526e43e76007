#!/usr/bin/env bash
# Checks a staged install: `cmake --install` into a temporary DESTDIR gives the layout the program expects,
# and the installed program, started by a user who cannot write the program folder, makes its data file in
# the per-user data folder. Usage: check-install.sh BUILD_DIR [CMAKE]
set -uo pipefail
build=$1
cmake=${2:-cmake}

stage=$(mktemp -d)
chmod 755 "$stage"
root=$stage/root/usr
prog=$root/lib/piecework
cleanup() { chmod -R u+w "$stage" 2>/dev/null; rm -rf "$stage"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage/root "$cmake" --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"

# The program folder: both programs and the three files read beside them.
for f in piecework piecework-cli; do
  [ -x "$prog/$f" ] || fail "lib/piecework/$f missing or not executable"
  [ -L "$root/bin/$f" ] || fail "bin/$f is not a link"
  [ "$(readlink -f "$root/bin/$f")" = "$(readlink -f "$prog/$f")" ] || fail "bin/$f does not lead to lib/piecework/$f"
done
[ "$(head -c 15 "$prog/inidata.db")" = "SQLite format 3" ] || fail "inidata.db is not a database"
grep -qx '\[RightInfo\]' "$prog/Info.ini" || fail "Info.ini lacks the section RightInfo"
logo=$(sed -n 's/^公司图标=//p' "$prog/Info.ini")
[ -n "$logo" ] && [ -s "$prog/$logo" ] || fail "the logo named in Info.ini ('$logo') is not installed"
[ ! -e "$prog/data.db" ] || fail "a data file was installed"
# The test hooks stay in the companion's test build: no kill points, no busy timeout from the environment.
for f in piecework piecework-cli; do
  ! grep -aq -e PW_KILL -e PW_BUSY_TIMEOUT_MS "$prog/$f" || fail "lib/piecework/$f carries test hooks"
done
[ -z "$(find "$stage/root" -name 'piecework-cli-test*')" ] || fail "the companion's test build was installed"

# Desktop integration.
desktop=$root/share/applications/piecework.desktop
[ -f "$desktop" ] || fail "no menu entry"
grep -qx 'Exec=piecework' "$desktop" || fail "the menu entry does not start bin/piecework"
grep -qx 'Icon=piecework' "$desktop" || fail "the menu entry names another icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the menu entry is not valid"
fi
for f in scalable/apps/piecework.svg 48x48/apps/piecework.png 256x256/apps/piecework.png; do
  [ -s "$root/share/icons/hicolor/$f" ] || fail "icon $f missing"
done

# A user who cannot write the program folder starts the installed program from the command line.
home=$stage/home
mkdir -p "$home/settings" "$home/run"
chmod 700 "$home/run"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod -R a-w "$prog"
fi
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_RUNTIME_DIR="$home/run" PW_SETTINGS_DIR="$home/settings" QT_QPA_PLATFORM=offscreen "${as_user[@]}" "$@"
}

# The program keeps running until stopped (timeout's 124); a crash or an early end is a failure.
run timeout 8 "$root/bin/piecework"
rc=$?
[ $rc -eq 124 ] || fail "the installed program ended with $rc before it was stopped"
data=$home/.local/share/piecework/data.db
[ "$(head -c 15 "$data" 2>/dev/null)" = "SQLite format 3" ] || fail "no data file in the per-user data folder"
[ ! -e "$prog/data.db" ] || fail "the data file was made in the program folder"

# The companion finds the initial database beside itself through its link.
run "$root/bin/piecework-cli" init "$home/cli.db" >/dev/null || fail "piecework-cli init failed"
[ -s "$home/cli.db" ] || fail "piecework-cli init made no file"

echo "install layout ok"
