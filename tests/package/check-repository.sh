#!/usr/bin/env bash
# Checks a Debian station kept up to date from the signed repository, run as root in a fresh
# Debian root, one step at a time between the publications of scripts/debian-root.sh, which
# publishes the repository at /srv/reeltally:
#
#   check-repository.sh install KEYRING SUITE VERSION   the station adds the repository's SUITE
#                                                        (signed-by= KEYRING) and installs the
#                                                        monitor, VERSION
#   check-repository.sh move SUITE VERSION              the station, moved to the release SUITE,
#                                                        follows that suite: apt upgrade brings
#                                                        VERSION, built for it
#   check-repository.sh check VERSION                   the installed-package check and the
#                                                        package check of VERSION
#   check-repository.sh upgrade VERSION                 apt upgrade brings VERSION, the settings
#                                                        kept
#   check-repository.sh refuse VERSION                  the repository now signed by another
#                                                        key: apt refuses it, VERSION stays
#
# The site presets the monitor's settings before the install (a file of root's own mode) and the
# demo's after it; each is used, kept, and given the settings' group and mode.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
state=/var/lib/reeltally
keyring=/etc/apt/keyrings/reeltally.gpg
sources=/etc/apt/sources.list.d/reeltally.list
monitor_preset=$'[Communication]\nCOMPortNo=0\nAutoConnect=1\n'
demo_preset=$'[Communication]\nCOMPortNo=4\n'
export DEBIAN_FRONTEND=noninteractive

fail() { echo "repository check: $*" >&2; exit 1; }
say() { echo "repository check: $*"; }
log=/root/package/apt.log
quietly() { "$@" >>"$log" 2>&1 || { tail -30 "$log" >&2; fail "$* failed"; }; }
# After the install, only the site's repository is read again: Debian's indexes stay as they are.
update_repository() {
    apt-get update -o Dir::Etc::sourcelist="$sources" -o Dir::Etc::sourceparts=- \
        -o APT::Get::List-Cleanup=0
}
# The upgrade apt upgrade makes of the monitor, and of nothing else: the root's other packages
# keep the versions it was made with, whatever Debian updated since.
upgrade_monitor() { apt-get install -y --only-upgrade --no-install-recommends reeltally; }
installed_version() { dpkg-query -W -f='${Version}' reeltally; }

expect_version() {
    [ "$(installed_version)" = "$1" ] || fail "reeltally $(installed_version) is installed, not $1"
}

# The settings as the package's maintainer scripts leave them, with the bytes the site put there.
expect_settings() {
    local name
    for name in reeltally reeltally-demo; do
        [ "$(readlink "/usr/lib/reeltally/$name.ini")" = "$state/$name.ini" ] ||
            fail "the settings link beside $name is $(stat -c %N "/usr/lib/reeltally/$name.ini")"
        [ -f "$state/$name.ini" ] && [ ! -L "$state/$name.ini" ] ||
            fail "$name.ini is $(stat -c %F "$state/$name.ini")"
        [ "$(stat -c '%U:%G %a' "$state/$name.ini")" = "root:dialout 664" ] ||
            fail "$name.ini is $(stat -c '%U:%G %a' "$state/$name.ini")"
    done
    [ "$(stat -c '%U:%G %a' "$state")" = "root:dialout 2775" ] ||
        fail "$state is $(stat -c '%U:%G %a' "$state")"
    cmp -s <(printf '%s' "$monitor_preset") "$state/reeltally.ini" ||
        fail "reeltally.ini holds: $(cat "$state/reeltally.ini")"
    if [ "${1:-}" = with-demo-preset ]; then
        cmp -s <(printf '%s' "$demo_preset") "$state/reeltally-demo.ini" ||
            fail "reeltally-demo.ini holds: $(cat "$state/reeltally-demo.ini")"
    fi
}

# The preset's port (the simulator's, the only port there is) and its automatic connect: the
# monitor started from the menu connects to the simulator without anyone touching it.
expect_preset_used() (
    work=$(mktemp -d)
    server_pid='' sim_pid='' program_pid=''
    stop() {
        for pid in "$program_pid" "$sim_pid" "$server_pid"; do
            [ -n "$pid" ] && kill "$pid" 2>/dev/null
        done
        rm -rf "$work"
    }
    trap stop EXIT
    reeltally-sim --link /dev/ttyREEL0 >"$work/sim.out" 2>"$work/sim.log" &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -L /dev/ttyREEL0 ] && break
        sleep 0.1
    done
    [ -L /dev/ttyREEL0 ] || { cat "$work/sim.log" >&2; fail "the simulator published no port"; }
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
    server_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { cat "$work/server.log" >&2; fail "Xvfb gave no display"; }
    command=$(sed -n 's/^Exec=//p' /usr/share/applications/reeltally.desktop)
    DISPLAY=:$(cat "$work/display") $command >"$work/program.log" 2>&1 &
    program_pid=$!
    for _ in $(seq 60); do
        grep -q ' Cmd' "$work/sim.log" && break
        kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the monitor ended"; }
        sleep 0.5
    done
    grep -q ' Cmd' "$work/sim.log" ||
        { cat "$work/sim.log" "$work/program.log" >&2; fail "the monitor did not connect to the preset port"; }
    say "the monitor connected to the port its preset settings name"
)

case ${1:-} in
install)
    [ $# -eq 4 ] || fail "usage: check-repository.sh install KEYRING SUITE VERSION"
    mkdir -m 0755 "$state"
    printf '%s' "$monitor_preset" >"$state/reeltally.ini"
    chmod 0600 "$state/reeltally.ini"
    install -d -m 0755 "$(dirname "$keyring")"
    install -m 0644 "$2" "$keyring"
    echo "deb [signed-by=$keyring] file:/srv/reeltally $3 main" >"$sources"
    quietly apt-get update
    quietly apt-get install -y --no-install-recommends reeltally
    expect_version "$4"
    expect_settings
    say "reeltally $4 installed from the signed repository's $3, the preset settings kept"
    ;;
move)
    [ $# -eq 3 ] || fail "usage: check-repository.sh move SUITE VERSION"
    before=$(installed_version)
    sed -i "s| file:/srv/reeltally [a-z]* main$| file:/srv/reeltally $2 main|" "$sources"
    quietly update_repository
    quietly upgrade_monitor
    expect_version "$3"
    expect_settings
    say "the station moved to $2: apt upgrade brought $3 over $before, the settings kept"
    ;;
check)
    [ $# -eq 2 ] || fail "usage: check-repository.sh check VERSION"
    quietly apt-get install -y --no-install-recommends lintian appstream desktop-file-utils man-db \
        xvfb xauth xdotool
    "$here/check-installed.sh"
    "$here/check-package.sh" "$(find /srv/reeltally/pool -name "reeltally_${2}_*.deb")"
    expect_preset_used
    # The site's tools preset the demo's settings too, now that it is installed, as they make
    # their files.
    printf '%s' "$demo_preset" >"$state/reeltally-demo.ini.site"
    chmod 0640 "$state/reeltally-demo.ini.site"
    mv "$state/reeltally-demo.ini.site" "$state/reeltally-demo.ini"
    ;;
upgrade)
    [ $# -eq 2 ] || fail "usage: check-repository.sh upgrade VERSION"
    before=$(installed_version)
    quietly update_repository
    quietly upgrade_monitor
    expect_version "$2"
    expect_settings with-demo-preset
    expect_preset_used
    say "apt upgrade brought $2 over $before, the settings kept"
    ;;
refuse)
    [ $# -eq 2 ] || fail "usage: check-repository.sh refuse VERSION"
    # apt keeps the indexes it had of a repository whose new ones another key signed, and says so;
    # a station that had none gets none, and the update fails.
    update_repository >"$log.refused" 2>&1 || fail "apt-get update failed: $(cat "$log.refused")"
    # Debian 12's apt (gpgv) says NO_PUBKEY, Debian 13's (sqv) "Missing key".
    unknown_key='\(NO_PUBKEY\|Missing key\)'
    grep -q "The repository is not updated.* file:/srv/reeltally .*$unknown_key" "$log.refused" ||
        { cat "$log.refused" >&2; fail "apt did not refuse the new indexes"; }
    candidate=$(apt-cache policy reeltally | sed -n 's/^ *Candidate: //p')
    [ "$candidate" = "$2" ] || fail "apt's candidate is $candidate, not $2"
    quietly upgrade_monitor
    expect_version "$2"
    expect_settings with-demo-preset
    rm -f /var/lib/apt/lists/_srv_reeltally_*
    if update_repository >"$log.refused" 2>&1; then
        cat "$log.refused" >&2
        fail "apt took a repository signed by another key"
    fi
    grep -q "$unknown_key" "$log.refused" || { cat "$log.refused" >&2; fail "apt failed for another cause"; }
    say "a repository signed by another key is refused: $2 stays"
    ;;
*) fail "usage: check-repository.sh install|move|check|upgrade|refuse ..." ;;
esac
