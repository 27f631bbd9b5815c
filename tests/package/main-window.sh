# Sourced by the package checks: waits until the monitor's main window shows on an X display.
# Usage: wait_for_main_window DISPLAY PID LOG SECONDS DESCRIPTION. Needs the caller's fail().
# Returns when the window shows; fails, with the program's output, when the program ends first or
# the time runs out.
wait_for_main_window() {
    local display=$1 pid=$2 log=$3 seconds=$4 what=$5
    for _ in $(seq $((seconds * 2))); do
        DISPLAY=$display xdotool search --onlyvisible --name '^REELTALLY$' >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$what ended"; }
        sleep 0.5
    done
    cat "$log" >&2
    fail "no main window of $what within $seconds s"
}
