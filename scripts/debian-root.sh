# Sourced by the scripts that test in fresh Debian roots: makes a root with debootstrap, keeps it
# between runs, and runs commands in fresh copies of it. The caller defines fail() and say().
#
# A root is kept outside the clone, where only root writes (scripts/kept-dir), one for each
# release and architecture, for every clone on this machine: KEPT/base is the root as debootstrap
# made it, KEPT/base.inputs what it was made from, KEPT/archives the packages apt downloaded
# (bound onto apt's archive in every copy, so later runs fetch only what is new; apt checks each
# against the archive's index before it installs it), KEPT/lock keeps runs apart. The kept root is
# made again, with an empty archive, when it is a week old, when what it is made from changed, or
# when a file of its packages is not as they installed it. It is never run in: each step runs in a
# fresh copy, in a work directory of the clone's. A root of another architecture than this
# machine's is made with debootstrap --foreign and finished inside it, under qemu.
#
# Every mount is made inside a private mount namespace and a PID namespace of the step, so
# nothing mounted or started outlives it, and each root has a /dev of its own: what the tests make
# in /dev never reaches this machine's.

debian_root_library=$(realpath "${BASH_SOURCE[0]}")
debian_root_scripts=$(dirname "$debian_root_library")
debian_mirror=http://deb.debian.org/debian
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
debian_root_max_age_days=7

# A tree is removed only when it is a directory of its own (not a link to one elsewhere) and
# nothing is mounted inside it; --one-file-system guards again.
remove_tree() {
    local tree=$1
    [ -e "$tree" ] || [ -L "$tree" ] || return 0
    [ -d "$tree" ] && [ ! -L "$tree" ] || fail "$tree is not a directory: not removing it"
    if awk -v tree="$tree" '$5 == tree || index($5, tree "/") == 1 { found = 1 } END { exit !found }' \
        /proc/self/mountinfo; then
        fail "something is mounted inside $tree: not removing it"
    fi
    rm -rf --one-file-system "$tree"
}

# kept_root CODENAME ARCHITECTURE: the folder where that root is kept, checked (scripts/kept-dir).
kept_root() {
    "$debian_root_scripts/kept-dir" "roots/$1-$2"
}

# Takes KEPT/lock for the rest of the caller's run; a run that is making the root already (CI
# starts one early), in this clone or another, is waited for.
lock_kept() {
    exec 9>"$1/lock"
    flock 9
}

# The package sources of a root of that release.
debian_sources() {
    local codename=$1
    cat <<EOF
Types: deb
URIs: $debian_mirror
Suites: $codename $codename-updates
Components: main
Signed-By: $debian_keyring

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: $debian_keyring
EOF
}

debootstrap_options() {
    local architecture=$1
    echo --variant=minbase --include=git,make,ca-certificates --keyring="$debian_keyring" \
        --arch="$architecture"
}

# What a root is made from: a kept root made from anything else is made again.
root_inputs() {
    local codename=$1 architecture=$2
    echo "debootstrap $(debootstrap_options "$architecture") $codename $debian_mirror"
    debian_sources "$codename"
}

# The kept root is used only if it was made from today's inputs less than a week ago and every
# file its packages installed is as they installed it.
base_is_usable() {
    local kept=$1 codename=$2 architecture=$3
    [ -d "$kept/base" ] && [ -f "$kept/base.inputs" ] || return 1
    [ "$(cat "$kept/base.inputs")" = "$(root_inputs "$codename" "$architecture")" ] ||
        { say "the kept $codename $architecture root's inputs changed"; return 1; }
    [ -n "$(find "$kept/base.inputs" -mtime -$debian_root_max_age_days)" ] ||
        { say "the kept $codename $architecture root is a week old"; return 1; }
    "$debian_root_scripts/kept-dir" "roots/$codename-$architecture/base" >/dev/null
    # dpkg --verify names each file that differs, yet exits with 0.
    chroot "$kept/base" dpkg --verify >"$kept/verify.log" 2>&1 && [ ! -s "$kept/verify.log" ] ||
        { say "the kept $codename $architecture root is not as its packages left it (log: $kept/verify.log)"; return 1; }
}

# make_base KEPT CODENAME ARCHITECTURE: the minbase root in KEPT/base, made when the kept one
# cannot be used.
make_base() {
    local kept=$1 codename=$2 architecture=$3 partial=$1/base.partial
    local options
    read -ra options <<<"$(debootstrap_options "$architecture")"
    base_is_usable "$kept" "$codename" "$architecture" && return
    say "making the Debian $codename $architecture root (debootstrap)"
    # The packages of an older root go with it.
    rm -f "$kept/base.inputs"
    remove_tree "$kept/base"
    remove_tree "$kept/archives"
    remove_tree "$partial"
    local foreign=false
    if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
        check_emulator "$architecture"
        foreign=true
        options+=(--foreign)
    fi
    unshare --mount --propagation private -- \
        debootstrap "${options[@]}" "$codename" "$partial" "$debian_mirror" >"$kept/debootstrap.log" 2>&1 ||
        { tail -20 "$kept/debootstrap.log" >&2; fail "debootstrap failed (log: $kept/debootstrap.log)"; }
    if [ "$foreign" = true ]; then
        # The second stage installs the packages the first one fetched, from apt's archive: where
        # the kept archive is bound.
        mkdir -p "$kept/archives"
        mv "$partial"/var/cache/apt/archives/*.deb "$kept/archives/"
        in_root "$kept" "$partial" /debootstrap/debootstrap --second-stage >>"$kept/debootstrap.log" 2>&1 ||
            { tail -20 "$kept/debootstrap.log" >&2; fail "debootstrap's second stage failed (log: $kept/debootstrap.log)"; }
    fi
    debian_sources "$codename" >"$partial/etc/apt/sources.list.d/debian.sources"
    rm -f "$partial/etc/apt/sources.list"
    mv "$partial" "$kept/base"
    root_inputs "$codename" "$architecture" >"$kept/base.inputs"
}

# A foreign root's programs run under qemu, found by the kernel inside the root unless qemu was
# opened once at registration (its flag F).
check_emulator() {
    local architecture=$1
    [ "$architecture" = arm64 ] || fail "no emulator known for $architecture"
    grep -qx "flags: .*F.*" /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null ||
        fail "qemu-aarch64 is not registered to run inside other roots (scripts/install-deps --arm64)"
}

# fresh_root KEPT WORK: a fresh copy of the kept root in the clone's WORK/run, for one step.
fresh_root() {
    local kept=$1 work=$2
    mkdir -p "$work"
    remove_tree "$work/run"
    cp -a "$kept/base" "$work/run"
    cp /etc/resolv.conf "$work/run/etc/resolv.conf"
    # A copy lives for one step: dpkg need not wait for each file to reach the disk.
    echo force-unsafe-io >"$work/run/etc/dpkg/dpkg.cfg.d/unsafe-io"
    echo "$work/run"
}

# in_root KEPT ROOT COMMAND...: runs the command as root inside the root, from the private
# namespaces (see the top). With DEBIAN_ROOT_CCACHE set to a kept folder, that folder is the
# root's compiler cache, where the root's ccache looks by default.
in_root() {
    unshare --mount --propagation private --pid --fork -- \
        bash -c 'set -euo pipefail && . "$0" && inside_root "$@"' "$debian_root_library" "$@"
}

# The part that runs inside the namespaces: mounts the root's own /dev, /proc, /sys, the kept
# package archive and the compiler cache, then runs the command in it.
inside_root() {
    local kept=$1 root=$2
    shift 2
    mount -t tmpfs -o mode=0755,nosuid dev "$root/dev"
    mknod -m 0666 "$root/dev/null" c 1 3
    mknod -m 0666 "$root/dev/zero" c 1 5
    mknod -m 0666 "$root/dev/full" c 1 7
    mknod -m 0666 "$root/dev/random" c 1 8
    mknod -m 0666 "$root/dev/urandom" c 1 9
    mknod -m 0666 "$root/dev/tty" c 5 0
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mkdir -p "$kept/archives"
    mount --bind "$kept/archives" "$root/var/cache/apt/archives"
    if [ -n "${DEBIAN_ROOT_CCACHE:-}" ]; then
        mkdir -p "$root/root/.cache/ccache"
        mount --bind "$DEBIAN_ROOT_CCACHE" "$root/root/.cache/ccache"
    fi
    # The caller's limit on parallel build jobs, where it has one, holds in the root too.
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} "$@"
}

# A throwaway signing key, made in the keyring KEYS (a folder of its own, GNUPGHOME); it signs
# nothing but the test's repositories and goes with them.
make_signing_key() {
    local keys=$1 name=$2
    mkdir -m 0700 "$keys"
    GNUPGHOME=$keys gpg --batch --quiet --passphrase '' --quick-gen-key "$name" ed25519 sign 1d \
        2>/dev/null || fail "gpg made no key $name"
}

# gpg's agents of the keyrings in KEYS, those a failed run left included.
stop_key_agents() {
    local keyring
    for keyring in "$1"/*/; do
        [ -d "$keyring" ] && GNUPGHOME=$keyring gpgconf --kill all
    done
    return 0
}

# repackaged PACKAGE FOLDER: the same package under the next version (the last number of its
# version one higher: 1.0.0-1+deb12u1, 1.0.0-1+deb12u2), a newer version with no second build.
repackaged() {
    local package=$1 folder=$2 version newer
    version=$(dpkg-deb -f "$package" Version)
    [[ $version =~ ^(.*[^0-9])([0-9]+)$ ]] || fail "no number at the end of the version $version"
    newer=${BASH_REMATCH[1]}$((BASH_REMATCH[2] + 1))
    mkdir -p "$folder"
    remove_tree "$folder/tree"
    dpkg-deb -R "$package" "$folder/tree"
    sed -i "s/^Version: .*/Version: $newer/" "$folder/tree/DEBIAN/control"
    dpkg-deb --build "$folder/tree" "$folder" >/dev/null
    remove_tree "$folder/tree"
    ls "$folder"/reeltally_"$newer"_*.deb
}

# publish KEYS REPO ROOT PACKAGE...: the packages put into the repository REPO
# (scripts/make-repo, signed with the key of KEYS), and the repository published in the root at
# /srv/reeltally.
publish() {
    local keys=$1 repo=$2 root=$3
    shift 3
    GNUPGHOME=$keys "$debian_root_scripts/make-repo" --key reeltally-test "$repo" "$@" >/dev/null
    remove_tree "$root/srv/reeltally"
    cp -a "$repo/public" "$root/srv/reeltally"
}

# check_package_in_root KEPT WORK PACKAGE [EARLIER SUITE]: a Debian station kept up to date from
# a signed repository, in a fresh copy of the root (tests/package/check-repository.sh, which also
# presets the settings). The package is published in a repository signed with a throwaway key and
# installed from it; the installed-package check and the package check run; then the same package
# under the next version is published and apt upgrade brings it; then a repository with one more
# version, signed by another key, is refused. With EARLIER, a package for another release, the
# station has that one first, from the repository's SUITE, and then moves to the root's release.
check_package_in_root() {
    local kept=$1 work=$2 package=$3 earlier=${4:-} earlier_suite=${5:-} checks root keys newer
    local newest suite
    checks=$(realpath "$debian_root_scripts/../tests/package")
    root=$(fresh_root "$kept" "$work")
    suite=$(. "$root/etc/os-release" && echo "$VERSION_CODENAME")
    keys=$work/keys
    stop_key_agents "$keys"
    remove_tree "$keys"
    remove_tree "$work/repository"
    remove_tree "$work/other-repository"
    mkdir -m 0700 "$keys"
    make_signing_key "$keys/station" reeltally-test
    make_signing_key "$keys/other" reeltally-test
    newer=$(repackaged "$package" "$work/newer")
    newest=$(repackaged "$newer" "$work/newest")
    mkdir "$root/root/package"
    GNUPGHOME=$keys/station gpg --batch --export reeltally-test >"$root/root/package/reeltally.gpg"
    cp "$checks/check-repository.sh" "$checks/check-package.sh" "$checks/check-installed.sh" \
        "$checks/main-window.sh" "$root/root/package/"
    check_in_root() { in_root "$kept" "$root" /root/package/check-repository.sh "$@"; }
    version_of() { dpkg-deb -f "$1" Version; }

    if [ -n "$earlier" ]; then
        publish "$keys/station" "$work/repository" "$root" "$earlier" "$package"
        check_in_root install /root/package/reeltally.gpg "$earlier_suite" "$(version_of "$earlier")"
        check_in_root move "$suite" "$(version_of "$package")"
    else
        publish "$keys/station" "$work/repository" "$root" "$package"
        check_in_root install /root/package/reeltally.gpg "$suite" "$(version_of "$package")"
    fi
    check_in_root check "$(version_of "$package")"
    publish "$keys/station" "$work/repository" "$root" "$newer"
    check_in_root upgrade "$(version_of "$newer")"
    publish "$keys/other" "$work/other-repository" "$root" "$newest"
    check_in_root refuse "$(version_of "$newer")"

    stop_key_agents "$keys"
    remove_tree "$keys"
    remove_tree "$root"
}
