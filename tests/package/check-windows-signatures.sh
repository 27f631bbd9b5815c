#!/usr/bin/env bash
# The Windows packages' Authenticode signatures, with a CA and a code signing certificate made
# for this run alone: the zip and the MSI of a configured Windows build tree made with that
# certificate, every program of ours in both and the MSI itself verified against that CA (and
# not against another), Qt's and the compiler's DLLs left as they come, a changed byte failing
# the check, a wrong password failing the signing; and the zip and the MSI made without a
# certificate: each says so and nothing in them is signed. The per-machine MSI and the installer's
# guard it carries alike.
#
#   check-windows-signatures.sh BUILD_DIR
set -euo pipefail

build_dir=$(realpath "$1")
sign=$(dirname "$(realpath "$0")")/../../packaging/windows/sign
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset REELTALLY_SIGN_PKCS12 REELTALLY_SIGN_PASSWORD

fail() {
    echo "windows signatures check: $*" >&2
    exit 1
}

# The certificates: a CA, a code signing certificate it issues, and another CA that issued
# nothing here. The PKCS#12 file's password has a space and a quote, as a release's may.
password="throwaway pass'word"
certificate() {
    openssl req -new -newkey rsa:2048 -nodes -keyout "$work/$1.key" -subj "/CN=$2" \
        -out "$work/$1.csr" 2>/dev/null
}
ca() {
    certificate "$1" "REELTALLY test CA $1"
    openssl x509 -req -in "$work/$1.csr" -signkey "$work/$1.key" -days 2 -out "$work/$1.pem" \
        -extfile <(printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n') \
        2>/dev/null
}
ca ca
ca other-ca
certificate signer "REELTALLY test signer"
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
    -CAcreateserial -days 2 -out "$work/signer.pem" \
    -extfile <(printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n') \
    2>/dev/null
printf '%s' "$password" | openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" \
    -out "$work/signer.p12" -passout stdin

verifies() { osslsigncode verify -CAfile "$work/${2:-ca}.pem" -in "$1" >"$work/verify.log" 2>&1; }
unsigned() {
    rm -f "$work/signature"
    ! osslsigncode extract-signature -in "$1" -out "$work/signature" >"$work/extract.log" 2>&1 &&
        grep -qiE "no signature|not have any signature" "$work/extract.log"
}

# Every program and DLL of ours in FOLDER verifies against the CA; Qt's and the compiler's are
# not signed.
check_folder() {
    local binary name count=0
    while IFS= read -r -d '' binary; do
        name=${binary#"$1"/}
        case ${name##*/} in
        Qt6*.dll | qwindows.dll | libgcc_s_seh-1.dll | libstdc++-6.dll | libwinpthread-1.dll)
            unsigned "$binary" || fail "$name in $2 is signed: it is not ours" ;;
        *)
            verifies "$binary" ||
                { cat "$work/verify.log" >&2; fail "$name in $2 does not verify"; }
            count=$((count + 1)) ;;
        esac
    done < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
    [ -f "$1/reeltally.exe" ] || fail "no reeltally.exe in $2"
    echo "windows signatures check: $count program(s) of ours signed in $2"
}

# One byte of a text in FILE changed: its signature no longer verifies.
changed_byte_fails() {
    local offset
    offset=$(grep -obUaF "$2" "$1" | head -n1 | cut -d: -f1)
    [ -n "$offset" ] || fail "no \"$2\" in $1"
    cp "$1" "$work/changed"
    printf 'X' | dd of="$work/changed" bs=1 seek="$offset" conv=notrunc status=none
    ! verifies "$work/changed" || fail "$(basename "$1") with one byte changed still verifies"
    grep -q MISMATCH "$work/verify.log" || {
        cat "$work/verify.log" >&2
        fail "$(basename "$1") with one byte changed fails for another reason"
    }
}

export REELTALLY_SIGN_PKCS12=$work/signer.p12 REELTALLY_SIGN_PASSWORD=$password
# osslsigncode's command lines, which every user of the machine can read, are kept to check that
# the password is on none.
mkdir "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec "%s" "$@"\n' "$work/command-lines" \
    "$(command -v osslsigncode)" >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
PATH=$work/bin:$PATH

cpack -G ZIP --config "$build_dir/CPackConfig.cmake" -B "$work/zip" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack with a certificate failed"; }
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$work"/zip/*.zip)
zip_folder=$(echo "$work"/unpacked/*)
check_folder "$zip_folder" "the zip"

cmake -DMSI="$work/signed.msi" -DWORK="$work/signed" -P "$build_dir/make-msi.cmake" \
    >"$work/msi.log" 2>&1 ||
    { cat "$work/msi.log" >&2; fail "making the MSI with a certificate failed"; }
verifies "$work/signed.msi" || { cat "$work/verify.log" >&2; fail "the MSI does not verify"; }
! verifies "$work/signed.msi" other-ca ||
    fail "the MSI verifies against a CA that did not issue its certificate"
! verifies "$zip_folder/reeltally.exe" other-ca ||
    fail "reeltally.exe verifies against a CA that did not issue its certificate"
mkdir "$work/extracted"
(cd "$work/extracted" && msiextract "$work/signed.msi" >/dev/null)
msi_folder=$(dirname "$(find "$work/extracted" -name reeltally.exe)")
check_folder "$msi_folder" "the MSI"

# The per-machine MSI, and the guard it carries in its Binary table, which runs as SYSTEM.
cmake -DSCOPE=machine -DMSI="$work/machine.msi" -DWORK="$work/machine" \
    -P "$build_dir/make-msi.cmake" >"$work/msi.log" 2>&1 ||
    { cat "$work/msi.log" >&2; fail "making the per-machine MSI with a certificate failed"; }
verifies "$work/machine.msi" ||
    { cat "$work/verify.log" >&2; fail "the per-machine MSI does not verify"; }
msiinfo extract "$work/machine.msi" Binary.SettingsFolderGuard >"$work/guard.dll"
verifies "$work/guard.dll" ||
    { cat "$work/verify.log" >&2; fail "the per-machine MSI's guard does not verify"; }
echo "windows signatures check: the per-machine MSI and its guard signed"
[ "$(grep -c '^sign ' "$work/command-lines")" -ge 4 ] || fail "osslsigncode did not sign"
! grep -qF "throwaway pass" "$work/command-lines" ||
    fail "the password is on osslsigncode's command line"

changed_byte_fails "$zip_folder/reeltally.exe" "REELTALLY Counting Systems"
# A text of the MSI's string pool, which its signature covers.
changed_byte_fails "$work/signed.msi" "A newer version of REELTALLY"
echo "windows signatures check: a changed byte fails the check of reeltally.exe and of the MSI"

# A wrong password fails the signing and leaves the file as it was.
cp "$msi_folder/reeltally.exe" "$work/program.exe"
! REELTALLY_SIGN_PASSWORD=wrong "$sign" "$work/program.exe" >"$work/wrong.log" 2>&1 ||
    fail "signing with a wrong password did not fail"
cmp -s "$msi_folder/reeltally.exe" "$work/program.exe" || fail "a failed signing changed the file"
[ -z "$(find "$work" -maxdepth 1 -name '.signing.*')" ] || fail "a failed signing left its folder"

# Without a certificate: one line says so for the zip and one for the MSI, and nothing in them
# nor the MSI is signed.
unset REELTALLY_SIGN_PKCS12 REELTALLY_SIGN_PASSWORD
says_unsigned() {
    [ "$(grep -c "^not signed (REELTALLY_SIGN_PKCS12 is not set): $2\$" "$1")" = 1 ] ||
        { cat "$1" >&2; fail "making $3 without a certificate does not say that $2 is not signed"; }
}
cpack -G ZIP --config "$build_dir/CPackConfig.cmake" -B "$work/unsigned-zip" \
    >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack without a certificate failed"; }
says_unsigned "$work/cpack.log" reeltally.exe "the zip"
cmake -DMSI="$work/unsigned.msi" -DWORK="$work/unsigned" -P "$build_dir/make-msi.cmake" \
    >"$work/msi.log" 2>&1 ||
    { cat "$work/msi.log" >&2; fail "making the MSI without a certificate failed"; }
says_unsigned "$work/msi.log" unsigned.msi "the MSI"
cmake -DSCOPE=machine -DMSI="$work/unsigned-machine.msi" -DWORK="$work/unsigned-machine" \
    -P "$build_dir/make-msi.cmake" >"$work/msi.log" 2>&1 ||
    { cat "$work/msi.log" >&2; fail "making the per-machine MSI without a certificate failed"; }
says_unsigned "$work/msi.log" unsigned-machine.msi "the per-machine MSI"
says_unsigned "$work/msi.log" reeltally-install-guard.dll "the per-machine MSI"
unsigned "$work/unsigned-machine.msi" ||
    fail "the per-machine MSI made without a certificate is signed"
unsigned "$work/unsigned.msi" || fail "the MSI made without a certificate is signed"
mkdir "$work/unsigned-unpacked"
(cd "$work/unsigned-unpacked" && cmake -E tar xf "$work"/unsigned-zip/*.zip)
while IFS= read -r -d '' binary; do
    unsigned "$binary" ||
        { cat "$work/extract.log" >&2; fail "${binary#"$work"/} is signed without a certificate"; }
done < <(find "$work/unsigned-unpacked" "$work/unsigned/files" "$work/unsigned-machine" -type f \
    \( -iname '*.exe' -o -iname '*.dll' \) -print0)
echo "windows signatures check: without a certificate the zip and the MSI say so, nothing signed"
