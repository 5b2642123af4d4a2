#!/usr/bin/env bash
# Installs the .deb with dpkg and the .rpm with rpm, each into a root of its
# own, beside stand-ins for the C library, bash and zsh of the oldest
# releases that they serve (Ubuntu 18.04, Debian 10, RHEL 8, SUSE 15), at those releases' versions, and beside an older
# bash, which the packages must refuse: their own resolvers decide from the
# packages' Depends, Breaks, Conflicts and automatic requirements. The
# stand-ins are built here, empty, with dpkg-deb and rpmbuild; the .rpm's
# C library provides each of the requirements that the .rpm names of it
# (libc.so.6(GLIBC_2.17)(64bit), ...) whose version is that release's glibc
# or older, and the others that it names of it (libc.so.6()(64bit),
# rtld(GNU_HASH)). As root (rpm enters its root with chroot).
#   tests/relations_test.sh DEB RPM
set -euo pipefail
deb=$1 rpm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
arch=$(dpkg-deb -f "$deb" Architecture)

# Each release: its name, then its C library's, bash's and zsh's versions,
# and what its resolver must do with the package.
deb_releases=(
    "Ubuntu 18.04|2.27-3ubuntu1|4.4.18-2ubuntu1|5.4.2-3ubuntu3|installs"
    "Debian 10|2.28-10|5.0-4|5.7.1-1|installs"
    "Debian 10 with Debian 7's bash|2.28-10|4.2+dfsg-0.1|5.7.1-1|breaks bash"
)
rpm_releases=(
    "RHEL 8|2.28|4.4.20|5.5.1|installs"
    "SUSE Linux Enterprise 15|2.26|4.4.23|5.6|installs"
    "RHEL 8 with RHEL 7's bash|2.28|4.2.46|5.5.1|conflicts with bash"
)

deb_stand_in() { # deb_stand_in DIR NAME VERSION FIELD...: DIR/NAME.deb, empty
    mkdir -p "$1/$2/DEBIAN"
    printf '%s\n' "Package: $2" "Version: $3" "Architecture: $arch" \
        "Maintainer: utcstamp developers <utcstamp@example.org>" "${@:4}" \
        "Description: a stand-in for $2 $3" >"$1/$2/DEBIAN/control"
    dpkg-deb --root-owner-group -Zgzip -b "$1/$2" "$1/$2.deb" >/dev/null
}
number=0
for release in "${deb_releases[@]}"; do
    IFS='|' read -r name libc bash zsh verdict <<<"$release"
    number=$((number + 1))
    root=$work/deb-$number
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$work/stand-ins-$number"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    dpkg=(dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null)
    # The root's own architecture list: the machine's stays as it is.
    [ "$arch" = "$(dpkg --print-architecture)" ] || "${dpkg[@]}" --add-architecture "$arch"
    deb_stand_in "$work/stand-ins-$number" libc6 "$libc" "Multi-Arch: same"
    deb_stand_in "$work/stand-ins-$number" bash "$bash" "Essential: yes"
    deb_stand_in "$work/stand-ins-$number" zsh "$zsh"
    "${dpkg[@]}" -i "$work/stand-ins-$number"/*.deb >"$work/dpkg.log" 2>&1 \
        || { cat "$work/dpkg.log" >&2; fail "$name's stand-ins do not install"; continue; }
    status=0
    "${dpkg[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || status=$?
    installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}' utcstamp 2>/dev/null) \
        || installed=not-installed
    case $verdict in
    installs)
        if [ "$status" -ne 0 ] || [ "$installed" != "install ok installed" ]; then
            fail "dpkg does not install ${deb##*/} beside $name's libc6 $libc, bash $bash and zsh $zsh:"$'\n'"$(cat "$work/dpkg.log")"
        fi
        ;;
    *)
        # dpkg names a package of another architecture than its own with it.
        if [ "$status" -eq 0 ] || [ "${installed##* }" != not-installed ] \
                || ! grep -Eq "^ utcstamp(:$arch)? $verdict \\(<< " "$work/dpkg.log"; then
            fail "dpkg does not refuse ${deb##*/} beside $name's bash $bash as one that it $verdict:"$'\n'"$(cat "$work/dpkg.log")"
        fi
        ;;
    esac
done

# The .rpm's requirements of the C library, and of a shell for its scripts.
mapfile -t requirements < <(rpm -qp --requires "$rpm" | grep -v '^rpmlib(' | LC_ALL=C sort -u)
rpm_stand_in() { # rpm_stand_in DIR NAME VERSION PROVIDES...: DIR/NAME.rpm, empty
    local provides
    mkdir -p "$1/$2"
    provides=$(printf 'Provides: %s\n' "${@:4}")
    cat >"$1/$2/package" <<EOF
Name: $2
Version: $3
Release: 1
Summary: A stand-in for $2 $3
License: MIT
BuildArch: noarch
${provides}
%define _build_id_links none
%description
A stand-in for $2 $3.
%files
EOF
    rpmbuild -bb --define "_topdir $1/$2" --define "_rpmdir $1" --define "_build_name_fmt %%{NAME}.rpm" \
        "$1/$2/package" >"$1/$2/rpmbuild.log" 2>&1 || { cat "$1/$2/rpmbuild.log" >&2; return 1; }
}
number=0
for release in "${rpm_releases[@]}"; do
    IFS='|' read -r name libc bash zsh verdict <<<"$release"
    number=$((number + 1))
    root=$work/rpm-$number stand_ins=$work/rpm-stand-ins-$number
    mkdir -p "$root" "$stand_ins"
    libc_provides=()
    for requirement in "${requirements[@]}"; do
        case $requirement in
        /bin/sh) ;;
        *"(GLIBC_"*)
            version=${requirement#*(GLIBC_}
            version=${version%%)*}
            [ "$(printf '%s\n' "$version" "$libc" | sort -V | tail -n 1)" != "$libc" ] \
                || libc_provides+=("$requirement")
            ;;
        *.so.* | "rtld("*) libc_provides+=("$requirement") ;;
        esac
    done
    { rpm_stand_in "$stand_ins" glibc "$libc" "${libc_provides[@]}" \
        && rpm_stand_in "$stand_ins" bash "$bash" /bin/sh /bin/bash \
        && rpm_stand_in "$stand_ins" zsh "$zsh" /bin/zsh; } || { fail "$name's stand-ins do not build"; continue; }
    rpm --root "$root" --dbpath /rpmdb -i "$stand_ins"/*.rpm >"$work/rpm.log" 2>&1 \
        || { cat "$work/rpm.log" >&2; fail "$name's stand-ins do not install"; continue; }
    status=0
    rpm --root "$root" --dbpath /rpmdb -i --test --ignorearch "$rpm" >"$work/rpm.log" 2>&1 || status=$?
    case $verdict in
    installs)
        [ "$status" -eq 0 ] \
            || fail "rpm does not install ${rpm##*/} beside $name's glibc $libc, bash $bash and zsh $zsh:"$'\n'"$(cat "$work/rpm.log")"
        ;;
    *)
        if [ "$status" -eq 0 ] || ! grep -Eq "^[[:space:]]${verdict#conflicts with } < [0-9.]+ conflicts with utcstamp-" "$work/rpm.log"; then
            fail "rpm does not refuse ${rpm##*/} beside $name's bash $bash as one that it $verdict:"$'\n'"$(cat "$work/rpm.log")"
        fi
        ;;
    esac
done
[ "$failed" = 0 ] || exit 1
names() { printf '%s\n' "$@" | sed -n 's/|.*|installs$//p' | paste -sd, | sed 's/,/, /g'; }
echo "relations: ${deb##*/} and ${rpm##*/} install beside the stand-ins of" \
    "$(names "${deb_releases[@]}" "${rpm_releases[@]}"), and are refused beside an older bash"
