#!/usr/bin/env bash
# The Windows installer as IT deploys it and an operator uses it, in a Wine session of its own
# with a prefix made for this check: the MSI of this build installed silently (its files, the
# Start menu's entry, the product as Apps & features lists it); the installed program started
# with "Auto Connect" saved for a Wine COM port whose far end is the Linux simulator, and seen to
# connect; an MSI of a higher version installed over it, which replaces the program and keeps
# the operator's settings file; the older MSI refused then; and an uninstall that leaves only the
# settings file. Then the per-machine MSI as a deployment tool runs it (ALLUSERS=1, silent, with
# presets): its files in C:\Program Files, the presets in the shared settings folder under
# C:\ProgramData, the operator's Auto Connect saved there by the program's OK and connecting at
# the next start, an upgrade and an uninstall that keep those settings (and presets given again
# write over none of them), neither installer installing beside the other, a settings folder
# planted beforehand refused and presets never written through a hard link, and the permissions
# it declares for the settings folder.
#
#   check-windows-installer.sh BUILD_DIR SIMULATOR INSTALLED_PRODUCT
set -euo pipefail

build_dir=$(realpath "$1")
simulator=$(realpath "$2")
installed_product=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
. "$here/main-window.sh"
session_script=$here/../windows/wine-session
upgrade_code_of() { grep -o 'UpgradeCode="{[-0-9A-F]*}"' "$here/../../packaging/windows/$1" | cut -d'"' -f2; }
upgrade_code=$(upgrade_code_of reeltally.wxs)
machine_upgrade_code=$(upgrade_code_of reeltally-machine.wxs)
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
# A command that fails where no message says why names itself.
trap 'echo "windows installer check: line $LINENO failed: $BASH_COMMAND" >&2' ERR

# Nothing of the build's own: the installed program finds all it needs beside itself.
unset REELTALLY_WINE_DLL_DIRS QT_PLUGIN_PATH QT_QPA_PLATFORM
wine() { "$session_script" run "$session" "$@" </dev/null; }

# This build's MSI and one of the next higher version, made from the same files.
version=$(sed -n 's/^set(PROJECT_VERSION "\(.*\)")$/\1/p' "$build_dir/make-msi.cmake")
maker=$(sed -n 's/^set(MAKER "\(.*\)")$/\1/p' "$build_dir/make-msi.cmake")
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
for made in "user current $version" "user newer $newer" "machine machine-current $version" \
    "machine machine-newer $newer"; do
    read -r scope name made_version <<<"$made"
    cmake -DSCOPE="$scope" -DVERSION="$made_version" -DMSI="$work/$name.msi" -DWORK="$work/$name" \
        -P "$build_dir/make-msi.cmake" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; fail "making the MSI of $made_version failed"; }
done

# The permissions the per-machine MSI declares, read back from it: on the settings folder alone,
# everything for SYSTEM and Administrators, and for the station's users (SETTINGSGROUP, Users
# unless given) listing, creating, reading, writing and deleting files, but no folder of their
# own, no permission and no owner (0x1301BB).
declared=$(msiinfo export "$work/machine-current.msi" LockPermissions | tr -d '\r' | tail -n +4 | sort)
expected=$(printf 'SETTINGSDIR\tCreateFolder\t\t%s\t%s\n' Administrators 268435456 SYSTEM 268435456 \
    '[SETTINGSGROUP]' 1245627 | sort)
[ "$declared" = "$expected" ] || fail "the per-machine MSI declares other permissions: $declared"
msiinfo export "$work/machine-current.msi" Property | tr -d '\r' | grep -qx "SETTINGSGROUP	Users" ||
    fail "the settings folder's users are not BUILTIN\\Users unless given"

"$session_script" start "$session" >/dev/null

# What Windows knows of the product and of its Start menu entry, as key=value lines.
facts() { wine "$installed_product" "$upgrade_code" REELTALLY | tr -d '\r'; }
fact() { sed -n "s/^$1=//p" <<<"$2"; }
unix_path() { wine winepath -u "$1" | tr -d '\r'; }

# Its exit status; what it logged is in $work/msiexec.log.
msiexec() {
    local status=0
    rm -f "$work/msiexec.log"
    wine msiexec "$@" /qn /l "Z:$work/msiexec.log" >/dev/null 2>&1 || status=$?
    echo $status
}
logged() { tr -d '\r' <"$work/msiexec.log" | grep -aqF "$1"; }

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
    close_program $program
    [ -n "$connected" ] || { cat "$work/program-$1.log" "$log" >&2 2>/dev/null; return 1; }
}

# Closed as the operator closes it, so that nothing of it is in use afterwards; ended if it does
# not close (a box it shows holds the close up).
close_program() {
    wine taskkill /im reeltally.exe >/dev/null 2>&1 || true
    for _ in $(seq 40); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.5
    done
    kill -0 "$1" 2>/dev/null && wine taskkill /f /im reeltally.exe >/dev/null 2>&1
    wait "$1" || true
}

# The operator ticks "Auto Connect" in the installed program's settings window and presses OK.
# The clicks are at the buttons' places in the windows as Wine frames them on the session's
# display.
saves_auto_connect() {
    "$session_script" line "$session" "$simulator" "$folder/reeltally.exe" </dev/null \
        >"$work/program-save.log" 2>&1 &
    local program=$! display=:$(cat "$session/display")
    wait_for_main_window "$display" $program "$work/program-save.log" 60 "the installed program"
    # A click at a place of the window of that title, once it shows (10 s at the most).
    click() {
        local window=
        for _ in $(seq 20); do
            window=$(DISPLAY=$display xdotool search --onlyvisible --name "^$1\$" | head -1)
            [ -n "$window" ] && break
            sleep 0.5
        done
        [ -n "$window" ] && DISPLAY=$display xdotool mousemove --window "$window" "$2" "$3" click 1
    }
    local saved=
    click REELTALLY 150 336 && sleep 1 && click SETTING 25 94 && click SETTING 264 170 &&
        for _ in $(seq 20); do
            grep -q '^AutoConnect=1' "$settings" 2>/dev/null && { saved=yes; break; }
            sleep 0.5
        done
    close_program $program
    [ -n "$saved" ] || { cat "$work/program-save.log" >&2; return 1; }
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

step "the per-machine installer as a deployment tool runs it, with a preset"
machine_facts() { wine "$installed_product" "$machine_upgrade_code" REELTALLY | tr -d '\r'; }
[ "$(msiexec /i "Z:$work/current.msi")" = 0 ] || fail "msiexec /i of the per-user MSI failed"
[ "$(msiexec /i "Z:$work/machine-current.msi" ALLUSERS=1)" != 0 ] ||
    fail "the per-machine MSI installed beside the per-user installation"
logged "REELTALLY is installed for this user by the per-user installer" ||
    fail "the per-machine MSI's refusal is not in its log"
[ "$(msiexec /x "Z:$work/current.msi")" = 0 ] || fail "msiexec /x of the per-user MSI failed"

# A settings folder planted before the installer runs: a link to another folder (Wine makes no
# junction, but its final path of a Unix link is the link's target) and a file.
shared=$(unix_path 'C:\ProgramData')/REELTALLY
mkdir "$work/elsewhere"
for planted in "link a junction or symbolic link on the way leads it to" "file it is no folder"; do
    read -r kind reason <<<"$planted"
    if [ "$kind" = link ]; then ln -s "$work/elsewhere" "$shared"; else echo planted >"$shared"; fi
    [ "$(msiexec /i "Z:$work/machine-current.msi" ALLUSERS=1 COMPORTNO=1)" != 0 ] ||
        fail "the per-machine MSI installed with a planted $kind as the settings folder"
    logged "the settings folder C:\ProgramData\REELTALLY is refused: $reason" ||
        fail "the refusal of a planted $kind is not in the log"
    [ "$(fact products "$(machine_facts)")" = 0 ] || fail "a refused installation stayed"
    [ -z "$(ls -A "$work/elsewhere")" ] || fail "the installer wrote through a planted link"
    rm "$shared"
done

[ "$(msiexec /i "Z:$work/machine-current.msi" ALLUSERS=1 COMPORTNO=1)" = 0 ] ||
    fail "msiexec /i of the per-machine $version failed"
installed=$(machine_facts)
[ "$(fact products "$installed")" = 1 ] || fail "not one per-machine product installed: $installed"
[ "$(fact version "$installed")" = "$version" ] || fail "per-machine product version: $installed"
# Windows puts a per-machine installation's entry into the Start menu of all users; Wine 8.0
# puts it into the installing user's.
target=$(fact common-shortcut-target "$installed")
[ -n "$target" ] || target=$(fact shortcut-target "$installed")
[ "$target" = 'C:\Program Files\REELTALLY\reeltally.exe' ] ||
    fail "the Start menu entry does not start the program in C:\Program Files: $installed"
folder=$(dirname "$(unix_path "$target")")
diff -r "$work/machine-current/files" "$folder" >"$work/diff" ||
    { cat "$work/diff" >&2; fail "installed files differ from the package's"; }
settings=$(unix_path 'C:\ProgramData\REELTALLY')/reeltally.ini
[ "$(tr -d '\r' <"$settings")" = "$(printf '[Communication]\nCOMPortNo=1')" ] ||
    fail "the preset is not what the shared settings file holds: $(cat "$settings" 2>&1)"

step "saving Auto Connect in the shared folder, and connecting with it at the next start"
saves_auto_connect || fail "the installed program did not save its settings in the shared folder"
[ ! -e "$folder/reeltally.ini" ] || fail "the program saved its settings beside itself"
cp "$settings" "$work/saved.ini"
connects machine-$version || fail "the per-machine program did not connect with the shared settings"

step "upgrading the per-machine installation to $newer, with other presets"
[ "$(msiexec /i "Z:$work/machine-newer.msi" ALLUSERS=1 COMPORTNO=3 AUTOCONNECT=0)" = 0 ] ||
    fail "msiexec /i of the per-machine $newer failed"
upgraded=$(machine_facts)
[ "$(fact products "$upgraded")" = 1 ] || fail "not one per-machine product after the upgrade: $upgraded"
[ "$(fact version "$upgraded")" = "$newer" ] || fail "version after the upgrade: $upgraded"
diff -r "$work/machine-newer/files" "$folder" >"$work/diff" ||
    { cat "$work/diff" >&2; fail "the upgrade did not replace the program's files"; }
cmp -s "$work/saved.ini" "$settings" || fail "the upgrade or its presets changed the saved settings"
connects machine-$newer || fail "the upgraded per-machine program did not connect with the kept settings"

step "refusing the per-user MSI beside the per-machine installation"
[ "$(msiexec /i "Z:$work/current.msi")" != 0 ] ||
    fail "the per-user MSI installed beside the per-machine installation"
logged "REELTALLY is installed for every user of this computer" ||
    fail "the per-user MSI's refusal is not in its log"

step "uninstalling the per-machine installation silently"
[ "$(msiexec /x "Z:$work/machine-newer.msi")" = 0 ] || fail "msiexec /x of the per-machine MSI failed"
removed=$(machine_facts)
[ "$(fact products "$removed")" = 0 ] || fail "still installed: $removed"
[ -z "$(fact shortcut "$removed")$(fact common-shortcut "$removed")" ] ||
    fail "the Start menu entry is left: $removed"
[ ! -e "$folder" ] || fail "the uninstall left the program's folder: $(find "$folder")"
cmp -s "$work/saved.ini" "$settings" || fail "the uninstall changed the shared settings"
! wine reg query 'HKLM\Software\REELTALLY' >/dev/null 2>&1 || fail "the uninstall left its registry key"

step "presets refused for a hard link to another file in place of the settings file"
rm "$settings"
printf '[Communication]\r\nCOMPortNo=7\r\n' >"$work/other.ini"
cp "$work/other.ini" "$work/other-saved.ini"
ln "$work/other.ini" "$settings"
[ "$(msiexec /i "Z:$work/machine-current.msi" ALLUSERS=1 COMPORTNO=1 AUTOCONNECT=1)" != 0 ] ||
    fail "the presets were written through a hard link"
logged "the settings file C:\ProgramData\REELTALLY\reeltally.ini is refused: it has another name besides" ||
    fail "the refusal of a hard link is not in the log"
cmp -s "$work/other-saved.ini" "$work/other.ini" || fail "the installer wrote into the hard link's file"
rm "$settings"

step "presets given to a station that has no settings yet"
[ "$(msiexec /i "Z:$work/machine-current.msi" ALLUSERS=1 COMPORTNO=1 AUTOCONNECT=1)" = 0 ] ||
    fail "msiexec /i with both presets failed"
[ "$(tr -d '\r' <"$settings")" = "$(printf '[Communication]\nCOMPortNo=1\nAutoConnect=1')" ] ||
    fail "the presets are not what the shared settings file holds: $(cat "$settings" 2>&1)"
connects machine-presets || fail "the per-machine program did not connect with the presets"
[ "$(msiexec /x "Z:$work/machine-current.msi")" = 0 ] || fail "msiexec /x of the per-machine MSI failed"
step "installed, started, upgraded with the settings kept and uninstalled, per user and per machine"
