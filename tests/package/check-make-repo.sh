#!/usr/bin/env bash
# Checks scripts/make-repo on the Debian package cpack builds from a configured build tree (or a
# package file given by its path), with throwaway keys: each package goes to the suite of the
# release its version names, the repository's indexes are signed so that the published key
# verifies them and another key does not, a version published once is left as it is, and a
# package for no release the repository holds, or a repository folder others may write, is
# refused.
# Usage: check-make-repo.sh BUILD_DIR|PACKAGE
set -euo pipefail

here=$(dirname "$(realpath "$0")")
make_repo=$here/../../scripts/make-repo
work=$(mktemp -d)
cleanup() {
    for keys in "$work"/keys-*; do
        [ -d "$keys" ] && GNUPGHOME=$keys gpgconf --kill all
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "make-repo check: $*" >&2; exit 1; }

if [ -d "$1" ]; then
    cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    deb=$(ls "$work"/cpack/*.deb)
else
    deb=$1
fi
version=$(dpkg-deb -f "$deb" Version)
[[ $version =~ ^(.*)\+deb([0-9]+)u1$ ]] || fail "the package's version $version names no release"
base=${BASH_REMATCH[1]}

# The same package under another version, as a build for another release would be, each in a
# folder of its own; COMPRESSION (none by default) makes another build of the same version.
as_version() {
    local folder=$work/$1-${2:-none}
    mkdir "$folder"
    dpkg-deb -R "$deb" "$folder/tree"
    sed -i "s/^Version: .*/Version: $1/" "$folder/tree/DEBIAN/control"
    dpkg-deb "-Z${2:-none}" --build "$folder/tree" "$folder/" >/dev/null
    rm -rf "$folder/tree"
    ls "$folder"/reeltally_*.deb
}
for name in site other; do
    mkdir -m 0700 "$work/keys-$name"
    GNUPGHOME=$work/keys-$name gpg --batch --quiet --passphrase '' \
        --quick-gen-key "reeltally-$name" ed25519 sign 1d 2>/dev/null
done
publish() { GNUPGHOME=$work/keys-$1 "$make_repo" --key "reeltally-$1" "$work/$2" "${@:3}"; }
# The versions each suite lists for the package's architecture.
listed() {
    sed -n 's/^Version: //p' \
        "$work/$1/public/dists/$2/main/binary-$(dpkg-deb -f "$deb" Architecture)/Packages"
}
# A keyring of its own holding only KEYRING's keys, for gpg (Debian 13 installs no gpgv).
keyring_home() {
    local home
    home=$(mktemp -d "$work/keys-of-XXXXXX")
    GNUPGHOME=$home gpg --batch --quiet --import "$1" 2>/dev/null
    echo "$home"
}
# verifies REPO KEYRING: whether KEYRING alone verifies the signed index of the repository REPO.
verifies() {
    GNUPGHOME=$(keyring_home "$2") gpg --batch --verify "$work/$1/public/dists/bookworm/InRelease" \
        >/dev/null 2>&1
}

bookworm=$(as_version "$base+deb12u1")
trixie=$(as_version "$base+deb13u1")
publish site repo "$bookworm" "$trixie" >"$work/out" || { cat "$work/out" >&2; fail "make-repo failed"; }
[ "$(listed repo bookworm)" = "$base+deb12u1" ] || fail "bookworm lists: $(listed repo bookworm)"
[ "$(listed repo trixie)" = "$base+deb13u1" ] || fail "trixie lists: $(listed repo trixie)"
cp "$work/repo/public/reeltally-archive-keyring.gpg" "$work/site.gpg"
publish other elsewhere "$bookworm" >/dev/null
verifies repo "$work/site.gpg" || fail "the published key does not verify the repository"
! verifies elsewhere "$work/site.gpg" || fail "the published key verifies another key's repository"
[ -z "$(GNUPGHOME=$(keyring_home "$work/site.gpg") gpg --batch --list-secret-keys)" ] ||
    fail "the published keyring holds a secret key"

# Another build of a published version is left out; a newer version replaces the older.
said=$(publish site repo "$(as_version "$base+deb12u1" gzip)")
grep -q "left out" <<<"$said" || fail "another build of a published version was not left out: $said"
cmp -s "$bookworm" "$work/repo/public/pool/main/r/reeltally/$(basename "$bookworm")" ||
    fail "the published package of $base+deb12u1 changed"
publish site repo "$(as_version "$base+deb12u2")" >/dev/null
[ "$(listed repo bookworm)" = "$base+deb12u2" ] || fail "bookworm lists: $(listed repo bookworm)"

# A package for no release the repository holds, or for none at all, is refused.
for other in "$base+deb11u1" "$base"; do
    if publish site repo "$(as_version "$other")" >/dev/null 2>&1; then
        fail "make-repo took $other"
    fi
done
# A repository folder others may write (they could put a link where reprepro writes) is refused.
mkdir -m 0777 "$work/shared"
chmod 0777 "$work/shared"
! publish site shared "$bookworm" >/dev/null 2>&1 || fail "make-repo wrote into a folder others may write"
# On the way to the repository, a folder others may write, where they may put a link leading to a
# folder of root's: refused, nothing written where it leads. So is a link of another user's; a
# link of the publisher's own is followed.
mkdir -m 0755 "$work/target" "$work/links"
mkdir -m 0777 "$work/open"
chmod 0777 "$work/open"
ln -s ../target "$work/open/repo"
! publish site open/repo "$bookworm" >/dev/null 2>&1 || fail "make-repo went through a folder others may write"
if [ "$(id -u)" -eq 0 ]; then
    ln -s ../target "$work/links/planted"
    chown -h nobody "$work/links/planted"
    ! publish site links/planted "$bookworm" >/dev/null 2>&1 || fail "make-repo followed another user's link"
fi
[ -z "$(ls -A "$work/target")" ] || fail "make-repo wrote where a link led: $(ls -A "$work/target")"
ln -s ../repo "$work/links/own"
publish site links/own "$(as_version "$base+deb12u3")" >/dev/null || fail "make-repo refused the publisher's own link"
[ "$(listed repo bookworm)" = "$base+deb12u3" ] || fail "bookworm lists: $(listed repo bookworm)"
echo "make-repo check: each release's package in its suite, signed by the site's key alone"
