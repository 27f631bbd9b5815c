#!/usr/bin/env bash
# Checks the Debian package's contents and metadata: the package cpack builds from a configured
# build tree, or a package file given by its path (one built on another release).
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package check: $*" >&2; exit 1; }

if [ -d "$1" ]; then
    cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    deb=$(ls "$work"/out/*.deb)
else
    deb=$1
fi

contents=$(dpkg-deb -c "$deb")
info=$(dpkg-deb -I "$deb")

expect_entry() {
    grep -qE "$1" <<<"$contents" || fail "missing from the package: $1"
}
expect_entry ' \./usr/lib/reeltally/reeltally$'
expect_entry ' \./usr/bin/reeltally -> \.\./lib/reeltally/reeltally$'
expect_entry ' \./usr/lib/reeltally/reeltally\.ini -> /var/lib/reeltally/reeltally\.ini$'
expect_entry ' \./usr/share/applications/reeltally\.desktop$'
expect_entry ' \./usr/share/metainfo/com\.reeltally\.Monitor\.metainfo\.xml$'
expect_entry ' \./usr/share/doc/reeltally/copyright$'
expect_entry ' \./usr/share/doc/reeltally/changelog\.Debian\.gz$'
expect_entry ' \./usr/share/man/man1/reeltally\.1\.gz$'
for program in reeltally-sim reeltally-demo; do
    expect_entry " \./usr/lib/reeltally/$program\$"
    expect_entry " \./usr/bin/$program -> \.\./lib/reeltally/$program\$"
    expect_entry " \./usr/share/man/man1/$program\.1\.gz\$"
done
for size in 16 24 32 48 64 128 256; do
    expect_entry " \./usr/share/icons/hicolor/${size}x${size}/apps/reeltally\.png\$"
done
# Nothing the package installs is writable by anyone but root.
if grep -E '^[-d].....w|^[-d]........w' <<<"$contents" | grep -q .; then
    fail "group- or world-writable entries: $(grep -E '^[-d].....w|^[-d]........w' <<<"$contents")"
fi

depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for dependency in libqt6widgets6 qt6-qpa-plugins fonts-dseg fonts-crosextra-caladea fonts-liberation2; do
    grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
# The serial line is the program's own, on the system's calls.
! grep -q libqt6serialport <<<"$depends" || fail "Depends names Qt's serial port module: $depends"
grep -q 'postinst' <<<"$info" || fail "no postinst"

# The maintainer scripts run as dpkg runs them, on a scratch root (DPKG_ROOT) where operators
# have put links, a FIFO and a directory under the settings files' names. Whatever was planted,
# the files a link or a hard link leads to keep their owner, group, mode and content, and the
# settings files end up regular, root:dialout and group-writable; saved and preset settings are
# kept.
check_maintainer_scripts() {
    local control=$1 root="$work/scratch-root"
    local state="$root/var/lib/reeltally" secret="$work/secret" planter=64102
    if [ "$(id -u)" != 0 ]; then
        echo "package check: maintainer scripts not run (they need root)"
        return
    fi
    mkdir -p "$root/var/lib"
    printf 'root only\n' >"$secret"
    chmod 0600 "$secret"
    configure() { DPKG_ROOT=$root sh "$control/postinst" configure || fail "postinst failed"; }
    expect_untouched() {
        [ "$(stat -c '%u:%g %a' "$secret")" = "0:0 600" ] && [ "$(cat "$secret")" = "root only" ] ||
            fail "a maintainer script changed a planted link's target: $(stat -c '%u:%g %a' "$secret")"
    }
    expect_settings_file() {
        local ini="$state/$1.ini"
        [ -f "$ini" ] && [ ! -L "$ini" ] || fail "$1.ini is left as: $(stat -c %F "$ini")"
        [ "$(stat -c '%U:%G %a' "$ini")" = "root:dialout 664" ] ||
            fail "$1.ini is $(stat -c '%U:%G %a' "$ini")"
        [ "$(cat "$ini")" = "$2" ] || fail "$1.ini holds: $(cat "$ini")"
    }

    # Settings preset by the site's tools before the package comes, in a directory and a file of
    # root's own mode: kept, and given the settings' group and mode.
    mkdir -m 0755 "$state"
    printf '[Communication]\nCOMPortNo=3\n' >"$state/reeltally.ini"
    chmod 0600 "$state/reeltally.ini"
    configure
    [ "$(stat -c '%U:%G %a' "$state")" = "root:dialout 2775" ] ||
        fail "the settings directory is $(stat -c '%U:%G %a' "$state")"
    expect_settings_file reeltally "$(printf '[Communication]\nCOMPortNo=3')"
    expect_settings_file reeltally-demo ''

    printf '[Communication]\nCOMPortNo=2\n' >"$state/reeltally.ini"
    chmod 0640 "$state/reeltally.ini"
    chgrp root "$state/reeltally.ini"
    rm "$state/reeltally-demo.ini"
    ln -s "$secret" "$state/reeltally-demo.ini"
    chown -h "$planter" "$state/reeltally-demo.ini"
    configure
    expect_untouched
    expect_settings_file reeltally "$(printf '[Communication]\nCOMPortNo=2')"
    expect_settings_file reeltally-demo ''

    rm "$state/reeltally.ini" "$state/reeltally-demo.ini"
    mkfifo "$state/reeltally.ini"
    mkdir "$state/reeltally-demo.ini"
    ln -s "$secret" "$state/reeltally-demo.ini/inside"
    configure
    expect_untouched
    expect_settings_file reeltally ''
    expect_settings_file reeltally-demo ''

    # A hard link is a regular file: kept, and its file not touched.
    rm "$state/reeltally.ini"
    ln "$secret" "$state/reeltally.ini"
    configure
    expect_untouched
    rm "$state/reeltally.ini"
    [ "$(ls -A "$root/var/lib")" = reeltally ] || fail "postinst left behind: $(ls -A "$root/var/lib")"

    ln -s "$work" "$state/planted"
    DPKG_ROOT=$root sh "$control/postrm" purge || fail "postrm failed"
    [ ! -e "$state" ] || fail "postrm purge left $state"
    expect_untouched
}

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
check_maintainer_scripts "$work/control"
desktop-file-validate "$work/root/usr/share/applications/reeltally.desktop"
# The project has no homepage to link, so that check (AppStream 1.0 has it, 0.16 does not know
# it) only informs; anything else a warning or an error names fails.
validate_metainfo() {
    appstreamcli validate --no-net --explain "$@" \
        "$work/root/usr/share/metainfo/com.reeltally.Monitor.metainfo.xml" >"$work/appstream.log" 2>&1
}
validate_metainfo --override=url-homepage-missing=info ||
    { grep -q "'url-homepage-missing' is not recognized" "$work/appstream.log" && validate_metainfo; } ||
    { cat "$work/appstream.log" >&2; fail "metainfo does not validate"; }

# man finds each page by the program's name where the package puts it (man-db 2.13 justifies the
# NAME line, so the dash may follow more than one space).
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    shown=$(man -M "$work/root/usr/share/man" -P cat "$name" 2>&1) || true
    grep -qE "^ *$name +- " <<<"$shown" || fail "man $name does not show its page: $shown"
done

# Debian's own checker; an override in the package says why its check does not apply. Newer
# lintian (Debian 13's) also runs AppStream's validator and reports any warning of it under one
# tag, the missing homepage among them; the metainfo check above judges the metadata instead.
lintian_options=(--fail-on error,warning)
if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
    lintian_options+=(--suppress-tags appstream-metadata-validation-failed)
fi
lintian "${lintian_options[@]}" "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }

echo "package check: $(basename "$deb") is complete"
