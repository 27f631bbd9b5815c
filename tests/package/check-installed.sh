#!/usr/bin/env bash
# Checks the installed package as an operator meets it: man shows each program's page, and the
# monitor, started by the menu entry's command, shows its main window on an X display of its own.
set -euo pipefail

work=$(mktemp -d)
server_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "installed package check: $*" >&2; exit 1; }
. "$(dirname "$0")/main-window.sh"

[ "$(dpkg-query -W -f='${Status}' reeltally 2>/dev/null)" = "install ok installed" ] ||
    fail "the package reeltally is not installed"

for name in reeltally reeltally-sim reeltally-demo; do
    shown=$(man -P cat "$name" 2>&1) || true
    grep -qE "^ *$name +- " <<<"$shown" || fail "man $name does not show its page: $shown"
done

command=$(sed -n 's/^Exec=//p' /usr/share/applications/reeltally.desktop)
# The server picks a display number that is free and says which.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; fail "Xvfb ended"; }
    sleep 0.1
done
display=:$(cat "$work/display")

unset QT_QPA_PLATFORM
DISPLAY=$display $command >"$work/program.log" 2>&1 &
program_pid=$!
wait_for_main_window "$display" "$program_pid" "$work/program.log" 30 "$command"
echo "installed package check: $command shows its main window"
