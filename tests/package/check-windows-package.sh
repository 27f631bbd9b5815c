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
. "$(dirname "$0")/main-window.sh"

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

# The licences: the program's copyright, Qt's LGPL-3 and where its source is, the compiler's
# runtime with its exception, winpthreads, and the fonts'.
licences=$folder/licenses
grep -q "Copyright © 2026 REELTALLY Counting Systems" "$licences/REELTALLY.txt" ||
    fail "licenses/REELTALLY.txt lacks the program's copyright"
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$licences/LGPL-3.txt" || fail "no LGPL-3 text"
grep -q "Version 3, 29 June 2007" "$licences/GPL-3.txt" || fail "no GPL-3 text"
grep -q "apt-get source qt6-base=6.4.2+dfsg-10" "$licences/Qt-source.txt" ||
    fail "licenses/Qt-source.txt does not tell where Qt's source is"
grep -q "^Upstream-Name: qtbase" "$licences/qt6-base.copyright" || fail "no record of Qt's copyright"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$licences/gcc-mingw-w64.copyright" ||
    fail "no GCC Runtime Library Exception"
grep -q "winpthreads" "$licences/mingw-w64.copyright" || fail "no winpthreads licence"
for package in fonts-dseg fonts-crosextra-caladea fonts-liberation2 fonts-dejavu-core; do
    [ -s "$licences/$package.copyright" ] || fail "no licence of $package"
done
# Every file the README names is there.
for named in $(grep -o '[A-Za-z0-9-][A-Za-z0-9.-]*\.\(txt\|copyright\)' "$licences/README.txt" | sort -u); do
    [ -f "$licences/$named" ] || fail "licenses/README.txt names $named, which is missing"
done

# Every program and DLL is stripped: no symbols, no debug sections.
while IFS= read -r -d '' binary; do
    name=${binary#"$folder"}
    symbols=$(x86_64-w64-mingw32-nm "$binary" 2>&1 || true)
    [[ $symbols == *"no symbols"* ]] || fail "symbols left in $name"
    sections=$(x86_64-w64-mingw32-objdump -h "$binary")
    [[ $sections != *.debug* ]] || fail "debug sections left in $name"
done < <(find "$folder" \( -name '*.exe' -o -name '*.dll' \) -print0)

unset REELTALLY_WINE_DLL_DIRS QT_PLUGIN_PATH QT_QPA_PLATFORM
"$session_script" run "$session" "$folder/reeltally.exe" >"$work/program.log" 2>&1 &
program_pid=$!
display=:$(cat "$session/display")
wait_for_main_window "$display" "$program_pid" "$work/program.log" 60 "the unpacked program"
echo "windows package check: the unpacked program shows its main window"
