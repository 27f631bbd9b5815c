#!/usr/bin/env bash
# The Windows installer as IT deploys it and an operator uses it, in a Wine session of its own
# with a prefix made for this check: the MSI of this build installed silently (its files, the
# Start menu's entry, the product as Apps & features lists it); the installed program started
# with "Auto Connect" saved for a Wine COM port whose far end is the Linux simulator, and seen to
# connect; an MSI of a higher version installed over it, which replaces the program and keeps
# the operator's settings file; the older MSI refused then; and an uninstall that leaves only the
# settings file.
#
#   check-windows-installer.sh BUILD_DIR SIMULATOR INSTALLED_PRODUCT
set -euo pipefail

build_dir=$(realpath "$1")
simulator=$(realpath "$2")
installed_product=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
session_script=$here/../windows/wine-session
upgrade_code=$(grep -o 'UpgradeCode="{[-0-9A-F]*}"' "$here/../../packaging/windows/reeltally.wxs" |
    cut -d'"' -f2)
work=$(mktemp -d)
session=$work/session
cleanup() {
    "$session_script" stop "$session" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "windows installer check: $*" >&2
    exit 1
}
step() { echo "windows installer check: $*"; }

# Nothing of the build's own: the installed program finds all it needs beside itself.
unset REELTALLY_WINE_DLL_DIRS QT_PLUGIN_PATH QT_QPA_PLATFORM
wine() { "$session_script" run "$session" "$@" </dev/null; }

# This build's MSI and one of the next higher version, made from the same files.
version=$(sed -n 's/^set(PROJECT_VERSION "\(.*\)")$/\1/p' "$build_dir/make-msi.cmake")
maker=$(sed -n 's/^set(MAKER "\(.*\)")$/\1/p' "$build_dir/make-msi.cmake")
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
for made in "current $version" "newer $newer"; do
    read -r name made_version <<<"$made"
    cmake -DVERSION="$made_version" -DMSI="$work/$name.msi" -DWORK="$work/$name" \
        -P "$build_dir/make-msi.cmake" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; fail "making the MSI of $made_version failed"; }
done

"$session_script" start "$session" >/dev/null

# What Windows knows of the product and of its Start menu entry, as key=value lines.
facts() { wine "$installed_product" "$upgrade_code" REELTALLY | tr -d '\r'; }
fact() { sed -n "s/^$1=//p" <<<"$2"; }
unix_path() { wine winepath -u "$1" | tr -d '\r'; }

msiexec() {
    local status=0
    wine msiexec "$@" /qn >/dev/null 2>&1 || status=$?
    echo $status
}

# Its program, started from where it was installed, connects at start with the settings saved
# beside it: the simulator is asked to report (the last step of the connect handshake).
connects() {
    local log=$work/simulator-$1.log
    REELTALLY_SIMULATOR_LOG=$log "$session_script" line "$session" "$simulator" \
        "$folder/reeltally.exe" </dev/null >"$work/program-$1.log" 2>&1 &
    local program=$!
    local connected=
    for _ in $(seq 120); do
        grep -q "CmdMonitor 1" "$log" 2>/dev/null && { connected=yes; break; }
        kill -0 $program 2>/dev/null || break
        sleep 0.5
    done
    # Closed as the operator closes it, so that nothing of it is in use afterwards; ended if it
    # does not close (a box it shows holds the close up).
    wine taskkill /im reeltally.exe >/dev/null 2>&1 || true
    for _ in $(seq 40); do
        kill -0 $program 2>/dev/null || break
        sleep 0.5
    done
    kill -0 $program 2>/dev/null && wine taskkill /f /im reeltally.exe >/dev/null 2>&1
    wait $program || true
    [ -n "$connected" ] || { cat "$work/program-$1.log" "$log" >&2 2>/dev/null; return 1; }
}

step "installing $version silently"
[ "$(msiexec /i "Z:$work/current.msi")" = 0 ] || fail "msiexec /i of $version failed"
installed=$(facts)
[ "$(fact products "$installed")" = 1 ] || fail "not one product installed: $installed"
[ "$(fact name "$installed")" = REELTALLY ] || fail "product name: $installed"
[ "$(fact version "$installed")" = "$version" ] || fail "product version: $installed"
[ "$(fact publisher "$installed")" = "$maker" ] || fail "product's maker: $installed"
cmp -s "$(unix_path "$(fact icon "$installed")")" "$build_dir/app/icon/reeltally.ico" ||
    fail "Apps & features has not the program's icon: $installed"
target=$(fact shortcut-target "$installed")
[[ $target == *'\AppData\Local\Programs\REELTALLY\reeltally.exe' ]] ||
    fail "the Start menu entry does not start the program in the user's programs folder: $installed"
[ "$(fact shortcut-directory "$installed")" = "${target%reeltally.exe}" ] ||
    fail "the Start menu entry does not start in the program's folder: $installed"
folder=$(dirname "$(unix_path "$target")")
diff -r "$work/current/files" "$folder" >"$work/diff" || { cat "$work/diff" >&2; fail "installed files differ from the package's"; }

step "starting the installed program with Auto Connect saved"
printf '[Communication]\r\nCOMPortNo=1\r\nAutoConnect=1\r\n' >"$folder/reeltally.ini"
cp "$folder/reeltally.ini" "$work/saved.ini"
connects "$version" || fail "the installed program did not connect to the simulator"

step "upgrading to $newer"
echo "changed since it was installed" >"$folder/licenses/README.txt"
[ "$(msiexec /i "Z:$work/newer.msi")" = 0 ] || fail "msiexec /i of $newer failed"
upgraded=$(facts)
[ "$(fact products "$upgraded")" = 1 ] || fail "not one product after the upgrade: $upgraded"
[ "$(fact version "$upgraded")" = "$newer" ] || fail "version after the upgrade: $upgraded"
diff -r -x reeltally.ini "$work/newer/files" "$folder" >"$work/diff" ||
    { cat "$work/diff" >&2; fail "the upgrade did not replace the program's files"; }
cmp -s "$work/saved.ini" "$folder/reeltally.ini" || fail "the upgrade changed the settings file"
connects "$newer" || fail "the upgraded program did not connect with the kept settings"

step "refusing $version over $newer"
[ "$(msiexec /i "Z:$work/current.msi")" != 0 ] || fail "the older MSI installed over the newer"
[ "$(fact version "$(facts)")" = "$newer" ] || fail "the older MSI changed what is installed"

step "uninstalling silently"
[ "$(msiexec /x "Z:$work/newer.msi")" = 0 ] || fail "msiexec /x failed"
removed=$(facts)
[ "$(fact products "$removed")" = 0 ] || fail "still installed: $removed"
[ -z "$(fact shortcut "$removed")" ] || fail "the Start menu entry is left: $removed"
left=$(cd "$folder" && find . -mindepth 1 | sort)
[ "$left" = ./reeltally.ini ] || fail "the uninstall left more or less than the settings file: $left"
cmp -s "$work/saved.ini" "$folder/reeltally.ini" || fail "the uninstall changed the settings file"
! wine reg query 'HKCU\Software\REELTALLY' >/dev/null 2>&1 || fail "the uninstall left its registry key"
step "installed, started, upgraded with the settings kept and uninstalled"
