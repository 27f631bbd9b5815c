# Sourced by the scripts that test in fresh Debian roots: makes a root once with debootstrap and
# runs commands in fresh copies of it. The caller defines fail() and say().
#
# A kept root lives in a work directory of its own, one for each release and architecture:
# WORK/base is the root as debootstrap made it, WORK/run the copy a step runs in, WORK/archives
# the packages apt downloaded (bound onto apt's archive in every copy, so later runs fetch only
# what is new), WORK/lock keeps runs apart. A root of another architecture than this machine's is
# made with debootstrap --foreign and finished inside it, under qemu.
#
# Every mount is made inside a private mount namespace and a PID namespace of the step, so
# nothing mounted or started outlives it, and each root has a /dev of its own: what the tests make
# in /dev never reaches this machine's.

debian_root_library=$(realpath "${BASH_SOURCE[0]}")
debian_mirror=http://deb.debian.org/debian
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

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

# Takes WORK/lock for the rest of the caller's run; a run that is making the root already (CI
# starts one early) is waited for. The work directory must be root's own, not a link: a kept root
# is run as root.
lock_work() {
    local work=$1
    mkdir -p "$work"
    [ -d "$work" ] && [ ! -L "$work" ] && [ "$(stat -c %u "$work")" = 0 ] ||
        fail "$work is not a directory of root's own"
    exec 9>"$work/lock"
    flock 9
}

# make_base WORK CODENAME ARCHITECTURE: the minbase root in WORK/base, made once.
make_base() {
    local work=$1 codename=$2 architecture=$3 partial=$1/base.partial
    local options=(--variant=minbase --include=git,make,ca-certificates --keyring="$debian_keyring"
        --arch="$architecture")
    [ -d "$work/base" ] && return
    say "making the Debian $codename $architecture root (debootstrap, once)"
    remove_tree "$partial"
    local foreign=false
    if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
        check_emulator "$architecture"
        foreign=true
        options+=(--foreign)
    fi
    unshare --mount --propagation private -- \
        debootstrap "${options[@]}" "$codename" "$partial" "$debian_mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap failed (log: $work/debootstrap.log)"; }
    if [ "$foreign" = true ]; then
        # The second stage installs the packages the first one fetched, from apt's archive: where
        # the kept archive is bound.
        mkdir -p "$work/archives"
        mv "$partial"/var/cache/apt/archives/*.deb "$work/archives/"
        in_root "$work" "$partial" /debootstrap/debootstrap --second-stage >>"$work/debootstrap.log" 2>&1 ||
            { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap's second stage failed (log: $work/debootstrap.log)"; }
    fi
    cat >"$partial/etc/apt/sources.list.d/debian.sources" <<EOF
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
    rm -f "$partial/etc/apt/sources.list"
    mv "$partial" "$work/base"
}

# A foreign root's programs run under qemu, found by the kernel inside the root unless qemu was
# opened once at registration (its flag F).
check_emulator() {
    local architecture=$1
    [ "$architecture" = arm64 ] || fail "no emulator known for $architecture"
    grep -qx "flags: .*F.*" /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null ||
        fail "qemu-aarch64 is not registered to run inside other roots (scripts/install-deps --arm64)"
}

# fresh_root WORK: a fresh copy of the base root, for one step.
fresh_root() {
    local work=$1
    remove_tree "$work/run"
    cp -a "$work/base" "$work/run"
    cp /etc/resolv.conf "$work/run/etc/resolv.conf"
    echo "$work/run"
}

# in_root WORK ROOT COMMAND...: runs the command as root inside the root, from the private
# namespaces (see the top).
in_root() {
    unshare --mount --propagation private --pid --fork -- \
        bash -c 'set -euo pipefail && . "$0" && inside_root "$@"' "$debian_root_library" "$@"
}

# The part that runs inside the namespaces: mounts the root's own /dev, /proc, /sys and the kept
# package archive, then runs the command in it.
inside_root() {
    local work=$1 root=$2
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
    mkdir -p "$work/archives"
    mount --bind "$work/archives" "$root/var/cache/apt/archives"
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# check_package_in_root WORK PACKAGE: the package installed into a fresh copy of the root, then
# the installed-package check and the package check run there.
check_package_in_root() {
    local work=$1 package=$2 checks root
    checks=$(realpath "$(dirname "$debian_root_library")/../tests/package")
    root=$(fresh_root "$work")
    mkdir "$root/root/package"
    cp "$package" "$root/root/package/"
    cp "$checks/check-package.sh" "$checks/check-installed.sh" "$checks/main-window.sh" \
        "$root/root/package/"
    in_root "$work" "$root" sh -c '
        set -e
        export DEBIAN_FRONTEND=noninteractive
        quietly_install() { apt-get install -y -qq --no-install-recommends "$@" >>/root/package/apt.log 2>&1 ||
            { tail -30 /root/package/apt.log >&2; exit 1; }; }
        apt-get update -qq
        quietly_install /root/package/*.deb
        quietly_install lintian appstream desktop-file-utils man-db xvfb xauth xdotool
        cd /root/package
        ./check-installed.sh
        ./check-package.sh ./*.deb'
    remove_tree "$root"
}
