#!/usr/bin/env bash
# Builds the Debian package from a configured build tree and checks its contents and metadata.
set -euo pipefail

build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package check: $*" >&2; exit 1; }

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)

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
    if [ -x "$build_dir/bin/$program" ]; then
        expect_entry " \./usr/lib/reeltally/$program\$"
        expect_entry " \./usr/bin/$program -> \.\./lib/reeltally/$program\$"
        expect_entry " \./usr/share/man/man1/$program\.1\.gz\$"
    fi
done
if [ -d "$build_dir/packaging/icons" ]; then
    for size in 16 24 32 48 64 128 256; do
        expect_entry " \./usr/share/icons/hicolor/${size}x${size}/apps/reeltally\.png\$"
    done
fi
# Nothing the package installs is writable by anyone but root.
if grep -E '^[-d].....w|^[-d]........w' <<<"$contents" | grep -q .; then
    fail "group- or world-writable entries: $(grep -E '^[-d].....w|^[-d]........w' <<<"$contents")"
fi

depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for dependency in libqt6widgets6 libqt6serialport6 qt6-qpa-plugins fonts-dseg fonts-crosextra-caladea fonts-liberation2; do
    grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
grep -q 'postinst' <<<"$info" || fail "no postinst"

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
grep -q 'install -d -o root -g dialout -m 2775 /var/lib/reeltally' "$work/control/postinst" ||
    fail "postinst does not make the settings directory"
grep -q 'install -o root -g dialout -m 0664 /dev/null' "$work/control/postinst" ||
    fail "postinst does not make the settings files group-writable"
desktop-file-validate "$work/root/usr/share/applications/reeltally.desktop"
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/com.reeltally.Monitor.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "metainfo does not validate"; }

# man finds each page by the program's name where the package puts it.
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    shown=$(man -M "$work/root/usr/share/man" -P cat "$name" 2>&1) || true
    grep -q "^ *$name - " <<<"$shown" || fail "man $name does not show its page: $shown"
done

# Debian's own checker; an override in the package says why its check does not apply.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }

echo "package check: $(basename "$deb") is complete"
