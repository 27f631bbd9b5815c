#!/usr/bin/env bash
# Builds the Windows zip from a configured Windows build tree, checks what it holds, and runs the
# unpacked program under Wine (in the given session, with no path to the build's DLLs) until its
# main window shows.
set -euo pipefail

build_dir=$(realpath "$1")
session=$2
session_script=$(dirname "$0")/../windows/wine-session
work=$(mktemp -d)
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "windows package check: $*" >&2; exit 1; }

cpack -G ZIP --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
zip=$(ls "$work"/out/*.zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
folder=$(ls -d "$work"/unpacked/*/)

for entry in reeltally.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll \
    fonts/DSEG7Classic-Italic.ttf fonts/Caladea-Regular.ttf fonts/LiberationMono-Regular.ttf \
    fonts/DejaVuSans.ttf; do
    [ -f "$folder/$entry" ] || fail "missing from the zip: $entry"
done
[ -e "$folder/reeltally.ini" ] && fail "the zip brings a settings file"

unset REELTALLY_WINE_DLL_DIRS QT_PLUGIN_PATH QT_QPA_PLATFORM
"$session_script" run "$session" "$folder/reeltally.exe" >"$work/program.log" 2>&1 &
program_pid=$!
display=:$(cat "$session/display")
for _ in $(seq 120); do
    if DISPLAY=$display xdotool search --onlyvisible --name '^REELTALLY$' >/dev/null 2>&1; then
        echo "windows package check: the unpacked program shows its main window"
        exit 0
    fi
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended"; }
    sleep 0.5
done
fail "no main window within 60 s"
