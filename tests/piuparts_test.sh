#!/usr/bin/env bash
# Runs piuparts, Debian's own check of a package's install, upgrade and
# purge, on the .deb made from a build, in minimal systems of Debian
# releases:
# - in each RELEASE given, with zsh, the package installed by that release's
#   apt with what it depends on (the trigger links the module where zsh
#   looks), then purged; and an earlier build of it (the same
#   package at a lower version, from a repository of the test's own)
#   installed, upgraded to this build and purged;
# - across the releases given after --upgrade (oldest first), the earlier
#   build installed with zsh in the first, the system upgraded to each next
#   release in turn, then upgraded to this build and purged. After each
#   release's upgrade, the zsh of that release loads the module, and no
#   module directory is left that no package holds (the old zsh's, where the
#   package's trigger had linked the module): post_distupgrade_zsh_module.
# piuparts fails each on a maintainer script or install that fails, a file
# that the purge leaves or that no package owns, a changed file (debsums),
# a process left running in the system.
# Each system comes from a base tarball of its release (mmdebstrap
# --variant=minbase, with zsh), kept in /var/cache/utcstamp-debian/piuparts/
# and made again when it is a day old. The runs go at once, each with its own copy of
# the repository (piuparts sees another run's use of the same one as
# processes left running).
#   tests/piuparts_test.sh BUILD RELEASE... [--upgrade RELEASE...]
# Needs root and the Debian mirror; skips (status 77), saying why, without
# them.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
installs=() upgrades=()
while [ $# -gt 0 ] && [ "$1" != --upgrade ]; do
    installs+=("$1")
    shift
done
[ $# -eq 0 ] || { shift && upgrades=("$@"); }
skip() { echo "SKIP: piuparts: $*"; exit 77; }
# shellcheck source=tests/deb_builds.sh
source "$(dirname "$0")/deb_builds.sh"

[ "$(id -u)" -eq 0 ] || skip "piuparts needs root (chroot, mounts)"
command -v piuparts >/dev/null || skip "piuparts is not installed"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed"
# shellcheck disable=SC2016 # apt's own format, not an expansion
mirror=${UTCSTAMP_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(SITE)' \
    'Origin: Debian' 'Label: Debian' 2>/dev/null | head -n 1)}
[ -n "$mirror" ] || skip "apt here uses no Debian mirror"
cache=${UTCSTAMP_DEBIAN_CACHE:-/var/cache/utcstamp-debian}/piuparts
mkdir -p "$cache"

# One path for every run from this build, which piuparts' record of an
# upgraded system (below) holds: the repositories are mounted there.
work=$build/piuparts
if grep -q " $work/" /proc/self/mounts; then
    echo "FAIL: $work still has mounts (another run of this build's?)" >&2
    exit 1
fi
rm -rf --one-file-system "$work"
mkdir "$work"
runs=()
foreign=$(dpkg --print-foreign-architectures)
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local pid
    for pid in "${runs[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    # piuparts unmounts what it mounted in its systems, even when it fails.
    if grep -q " $work/" /proc/self/mounts; then
        echo "FAIL: piuparts left mounts under $work: not removing it" >&2
        exit 1
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

deb_of "$build" "$work"
# The earlier build, in a repository that apt reads.
mkdir "$work/repository"
previous_deb "$work" "$work/repository/utcstamp-previous.deb"
(cd "$work/repository" && dpkg-scanpackages . 2>/dev/null >Packages)
grep -q '^Version: .*~previous$' "$work/repository/Packages" || { echo "FAIL: no repository of the earlier build" >&2; exit 1; }

mkdir "$work/scripts"
cat >"$work/scripts/post_distupgrade_zsh_module" <<'SCRIPT'
#!/bin/sh
# Once the system is upgraded to a release, with the package installed: that
# release's zsh loads the module, and each module directory is one that a
# package holds.
dpkg-query -W -f '${Status}' utcstamp 2>/dev/null | grep -q 'ok installed' || exit 0
zsh -fc 'zmodload utcstamp && calstamp -v day 0 && print -r -- "zsh $ZSH_VERSION loads utcstamp from $module_path[1]"' \
    || { echo "FAIL: zsh does not load utcstamp once the system is upgraded"; exit 1; }
for directory in "$(zsh -fc 'print -r -- $module_path[1]:h')"/*/; do
    dpkg-query -S "${directory%/}" >/dev/null 2>&1 \
        || { echo "FAIL: no package holds ${directory%/} ($(ls "$directory"))"; exit 1; }
done
SCRIPT
chmod +x "$work/scripts/post_distupgrade_zsh_module"

# codename RELEASE: the release's codename on the mirror (piuparts' own
# table takes testing for a release long since out), or fails.
# The mirror's Date of each release read is kept in $work/dates.
codename() {
    local release
    release=$(wget -q -O - "$mirror/dists/$1/InRelease") || return 1
    sed -n 's/^Date: //p' <<<"$release" >>"$work/dates"
    sed -n 's/^Codename: //p' <<<"$release" | grep .
}
# base CODENAME: the base tarball of the release, made where it is not there
# or is a day old; shared with the other runs from then on.
declare -A made=()
base() {
    local tarball=$cache/$1.tar.gz lock
    [ -z "${made[$1]:-}" ] || return 0
    exec {lock}>"$cache/$1.lock"
    flock "$lock"
    if [ ! -e "$tarball" ] || [ -n "$(find "$tarball" -mmin +1440)" ]; then
        echo "piuparts: making $1's base tarball"
        rm -f "$cache/$1.new.tar.gz"
        mmdebstrap --variant=minbase --include=zsh --aptopt='Acquire::Check-Valid-Until "false"' \
            "$1" "$cache/$1.new.tar.gz" "deb $mirror $1 main" >"$cache/$1.log" 2>&1 \
            || { tail -n 20 "$cache/$1.log" >&2; rm -f "$cache/$1.new.tar.gz"; exec {lock}>&-; return 1; }
        mv "$cache/$1.new.tar.gz" "$tarball"
        date -u >"$tarball.made"
    fi
    # Held shared until the end, so that no other run makes it again meanwhile.
    flock -s "$lock"
    made[$1]=$lock
}
# The repository, mounted in each system, is the test's own, and made anew
# each run: piuparts is not to count it among the system's files.
# shellcheck disable=SC2001 # a set of characters, which ${//} cannot replace at once
ours="^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$work")(/.*)?\$"
# piuparts_run NAME CODENAME OPTIONS...: piuparts on the .deb from
# CODENAME's base tarball, its log in $work/NAME.log, in the background
# (its pid added to runs).
piuparts_run() {
    local name=$1 codename=$2
    shift 2
    mkdir "$work/$name"
    cp -a "$work/repository" "$work/$name/repository"
    # debconf in trixie and later leaves its directory for CI runs behind,
    # which no package owns.
    piuparts --basetgz="$cache/$codename.tar.gz" --mirror="$mirror main" --no-check-valid-until \
        --ignore=/var/cache/debconf/tmp.ci/ --ignore-regex="$ours" --scriptsdir="$work/scripts" --tmpdir="$work/$name" \
        --bindmount="$work/$name/repository" --extra-repo="deb [trusted=yes] file://$work/$name/repository ./" \
        --log-file="$work/$name.log" "$@" "$deb" >/dev/null 2>&1 &
    runs+=($!)
    names+=("$name")
}

failed=0
names=()
for release in "${installs[@]}"; do
    name=$(codename "$release") || { echo "piuparts: $mirror has no $release (or cannot be reached): left out"; continue; }
    base "$name" || { echo "FAIL: no base tarball of $name" >&2; failed=1; continue; }
    piuparts_run "$release" "$name" --distribution="$name"
done
if [ ${#upgrades[@]} -gt 0 ]; then
    path=()
    for release in "${upgrades[@]}"; do
        name=$(codename "$release") || { echo "piuparts: $mirror has no $release (or cannot be reached): left out"; continue; }
        path+=(--distribution="$name")
    done
    if [ ${#path[@]} -ge 2 ]; then
        first=${path[0]#--distribution=}
        if base "$first"; then
            # piuparts compares the system after the test with one upgraded
            # the same way without the package, which it makes first unless
            # given its record: that record is kept while the build's path,
            # the base tarball and the releases on the mirror (their Date)
            # stay the same.
            key=$({ printf '%s\n' "$build" "${path[@]}"; cat "$cache/$first.tar.gz.made" "$work/dates" 2>/dev/null || true; } \
                | md5sum | cut -c1-16)
            piuparts_run upgrade "$first" "${path[@]}" --extra-old-packages=zsh \
                --end-meta="$cache/upgrade-$key.meta" --save-end-meta="$work/upgrade.meta"
        else
            echo "FAIL: no base tarball of $first" >&2
            failed=1
        fi
    fi
fi
for i in "${!runs[@]}"; do
    name=${names[i]}
    if wait "${runs[i]}"; then
        echo "=== piuparts $name: $(grep -o 'PASS: .*' "$work/$name.log" | grep -v 'All tests' | sed 's/\.$//' | paste -sd ';' | sed 's/;/; /g')"
        grep -o 'zsh [^ ]* loads utcstamp from .*' "$work/$name.log" || true
        if [ "$name" = upgrade ] && [ -e "$work/upgrade.meta" ]; then
            find "$cache" -name 'upgrade-*.meta' -mmin +1440 -delete
            mv "$work/upgrade.meta" "$cache/upgrade-$key.meta"
        fi
    else
        echo "=== piuparts $name: FAILED:"
        sed -n '/ ERROR: \| FAIL: /,$p' "$work/$name.log" | grep -v ' DEBUG: ' | head -n 40
        failed=1
    fi
done
runs=()
[ "$(dpkg --print-foreign-architectures)" = "$foreign" ] || { echo "FAIL: dpkg's architectures here changed" >&2; failed=1; }
[ "$failed" = 1 ] || echo "piuparts: the .deb installs, upgrades and purges cleanly in ${installs[*]}, and across ${upgrades[*]}"
exit "$failed"
