#!/usr/bin/env bash
# Installs the .deb made from a build into a system of each Debian release
# given, as a user of that release would (with that release's own dpkg,
# chrooted into an overlay of its system, never into this machine), and
# checks it there with that release's own bash and zsh:
# - every symbol that the bash builtins need from the shell is one that this
#   bash exports (nm -D), so that enable -f binds nothing it lacks;
# - each builtin, loaded with enable -f (by its name where bash has a
#   default loadables path, else by its full path, the name alone finding
#   no file there) and with zmodload, is a
#   builtin to type and whence, and its -v assigns what the installed program
#   prints (read between two runs of the program, either side of a clock
#   tick); nameprobe's status is the program's;
# - -v takes the names that this bash's own printf -v takes, and refuses the
#   others as it does, assoc_expand_once set or not (the bash versions differ
#   here);
# - the dynamic build that the programs run under a preload starts on that
#   release's glibc, and every version of a C library's symbols that the
#   .deb's files need (the dynamic build's start file's __libc_start_main
#   among them) is one that the release's C library defines;
# - the package installs at a lower version (the same package with a lower
#   version number), upgrades to this one and downgrades back, and each time
#   every zsh module directory's link leads to the installed module, from
#   which zsh loads it, and bash loads the builtins;
# - a package that adds the module directory of a later zsh (as an upgrade
#   of zsh within the release would) gets the module linked there by the
#   package's trigger, and takes the directory with it when it goes.
# What the purge leaves and an upgrade of zsh from one release to the next
# are piuparts' to check (tests/piuparts_test.sh), which runs beside this.
# Each system is the one that tests/on-debian keeps for the release where
# there is one (it is used through an overlay, and stays as it was), else a
# minimal one (mmdebstrap --variant=minbase, with zsh) kept beside them in
# /var/cache/utcstamp-debian/RELEASE-minbase.
#   tests/deb_on_releases.sh BUILD RELEASE...   (oldest first, newest last)
# Needs root (chroot, mounts) and the Debian mirror; skips (status 77),
# saying why, without them.
# Single quotes hold apt's formats and the scripts that the systems' own
# shells run, which expand there.
# shellcheck disable=SC2016
set -euo pipefail
build=$(cd "$1" && pwd)
shift
releases=("$@")
source=$(cd "$(dirname "$0")/.." && pwd)
skip() { echo "SKIP: deb_on_releases: $*"; exit 77; }
# shellcheck source=tests/deb_builds.sh
source "$(dirname "$0")/deb_builds.sh"
fail() { echo "FAIL: $*" >&2; failed=1; }

[ "$(id -u)" -eq 0 ] || skip "installing into other releases' systems needs root (chroot, mounts)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed"
mirror=${UTCSTAMP_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(SITE)' \
    'Origin: Debian' 'Label: Debian' 2>/dev/null | head -n 1)}
[ -n "$mirror" ] || skip "apt here uses no Debian mirror"
cache=${UTCSTAMP_DEBIAN_CACHE:-/var/cache/utcstamp-debian}
mkdir -p "$cache"

work=$(mktemp -d "$build/deb-on-releases.XXXXXX")
mounted=()
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" || umount -l "${mounted[i]}" || true
    done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

deb_of "$build" "$work"
dpkg-deb -x "$deb" "$work/deb"
# The previous version, to install, upgrade from and downgrade to.
version=$(dpkg-deb -f "$deb" Version)
previous_deb "$work" "$work/utcstamp-previous.deb"
bash_library=$work/deb/usr/lib/bash/utcstamp
[ -e "$bash_library" ] || skip "the .deb carries no shell builtins"
mapfile -t commands < <("$source/tests/shell-commands" "$build/programs.txt")
# The versions of a C library's symbols that the .deb's files need, one
# "LIBRARY VERSION FILE" a line (objdump -p: each library, then the versions
# needed from it; a file that is no ELF file needs none).
while IFS= read -r -d '' file; do
    dump=$(objdump -p "$file" 2>/dev/null) || continue
    awk -v file="${file#"$work/deb"}" '
        /^Version References:/ { references = 1; next }
        /^$/ { references = 0 }
        references && /^ *required from / { library = $3; sub(/:$/, "", library); next }
        references && $1 ~ /^0x/ { print library, $4, file }' <<<"$dump"
done < <(find "$work/deb" -type f -print0) >"$work/needed-versions"
[ -s "$work/needed-versions" ] || { echo "FAIL: no file in the .deb needs a version of a C library's symbols" >&2; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

system() { # system RELEASE: the directory of a system of RELEASE, made if need be
    local release=$1 minimal=$cache/$1-minbase
    # tests/on-debian may be making or using its system of the release.
    flock "$cache/$release.lock" true
    if [ -x "$cache/$release/usr/bin/zsh" ]; then
        echo "$cache/$release"
        return
    fi
    (
        exec 9>"$minimal.lock"
        flock 9
        if [ ! -e "$minimal" ]; then
            rm -rf --one-file-system "$minimal.new"
            mmdebstrap --variant=minbase --include=zsh --aptopt='Acquire::Check-Valid-Until "false"' \
                "$release" "$minimal.new" "deb $mirror $release main" >"$cache/$release-minbase.log" 2>&1 \
                || { tail -n 20 "$cache/$release-minbase.log" >&2; rm -rf --one-file-system "$minimal.new"; exit 1; }
            mv "$minimal.new" "$minimal"
        fi
    ) >&2 || return 1
    echo "$minimal"
}

# The checks run inside each system, with its own shells.
cat >"$work/check-shells" <<'EOF'
#!/bin/bash
# Each command in the arguments (a program of the build's list with its
# arguments): the builtin's -v against the program.
failed=0
fail() { echo "FAIL: $*"; failed=1; }
commands=("$@")
names=("${commands[@]%% *}")
[ ${#names[@]} -gt 0 ] || { echo "FAIL: usage: check-shells COMMAND..."; exit 1; }
# between GOT FIRST LAST: GOT is FIRST, LAST, or a stamp of FIRST's form
# that lies between them, however long the readings take. Only the readings
# themselves are taken where a stamp does not order as its text does (a month
# first, offsets to a date that fall as the clock runs, a change of width).
between() {
    [ "$1" = "$2" ] || [ "$1" = "$3" ] \
        || { [ "${#1}" -eq "${#2}" ] && [ "${1//[0-9]/0}" = "${2//[0-9]/0}" ] && [[ ! $1 < $2 ]] && [[ ! $1 > $3 ]]; }
}
if enable -f utcstamp calstamp 2>/dev/null; then
    library=utcstamp
elif [ "${BASH_VERSINFO[0]}${BASH_VERSINFO[1]}" -lt 52 ]; then
    # With no default loadables path, the loader searches the library
    # directories for the name: the package puts nothing there by that name.
    said=$(enable -f utcstamp calstamp 2>&1)
    case $said in *"No such file or directory"*) ;; *) fail "bash $BASH_VERSION: enable -f utcstamp says: $said" ;; esac
    library=/usr/lib/bash/utcstamp
else
    fail "bash $BASH_VERSION does not find the builtins on its default loadables path"
    library=/usr/lib/bash/utcstamp
fi
enable -f "$library" "${names[@]}" nameprobe || fail "bash $BASH_VERSION does not load the builtins"
for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    name=${words[0]}
    [ "$(type -t "$name")" = builtin ] || fail "bash: type calls $name $(type -t "$name")"
    before=$("/usr/bin/$name" "${words[@]:1}")
    "$name" -v result "${words[@]:1}" || fail "bash: $command -v failed"
    after=$("/usr/bin/$name" "${words[@]:1}")
    between "$result" "$before" "$after" \
        || fail "bash: $name -v gives '$result', the program '$before' then '$after'"
    zsh_result=$(zsh -fc 'zmodload utcstamp && [[ $(whence -w $1) = "$1: builtin" ]] \
        && $1 -v result "${@:2}" && print -r -- $result' zsh "${words[@]}") \
        || fail "zsh: $command through zmodload utcstamp failed"
    after=$("/usr/bin/$name" "${words[@]:1}")
    between "$zsh_result" "$before" "$after" \
        || fail "zsh: $name -v gives '$zsh_result', the program '$before' then '$after'"
done
cd /
for probe in usr no-such-name; do
    /usr/bin/nameprobe "$probe"
    expected=$?
    nameprobe "$probe"
    [ $? = "$expected" ] || fail "bash: nameprobe $probe's status is not the program's, $expected"
    zsh -fc 'zmodload utcstamp && nameprobe $1' zsh "$probe"
    [ $? = "$expected" ] || fail "zsh: nameprobe $probe's status is not the program's, $expected"
done

# Names that this bash's printf -v takes or refuses (read from the file
# itself: this system has no /dev/fd for a process substitution).
mapfile -t cases </tmp/printf-v-cases || fail "the printf -v cases cannot be read"
compared=0
for case in "${cases[@]}"; do
    case $case in '#'* | '') continue ;; esac
    compared=1
    setup=${case%%|*} option=${case#*|}
    builtin=$(bash -c "enable -f $library calstamp; $setup; calstamp $option 20; echo \"status \$?\"; declare -p h a r 2>/dev/null" 2>&1 \
        | sed 's/calstamp/NAME/g; s/[0-9]\{8\}/STAMP/g')
    printf=$(bash -c "$setup; printf $option %s 20261218; echo \"status \$?\"; declare -p h a r 2>/dev/null" 2>&1 \
        | sed 's/printf/NAME/g; s/[0-9]\{8\}/STAMP/g')
    [ "$builtin" = "$printf" ] \
        || fail "bash $BASH_VERSION: calstamp $option after '$setup' gives"$'\n'"$builtin"$'\n'"where printf gives"$'\n'"$printf"
done
[ "$compared" = 1 ] || fail "no printf -v case in /tmp/printf-v-cases"
# Under a preload, the programs run their dynamic build (found through
# /proc, which this system has not mounted), which starts on this release's
# glibc: under a preload that cannot be loaded, it gives the loader's
# warning and the program's answer.
if [ -e /usr/libexec/utcstamp/utcstamp ]; then
    got=$(LD_PRELOAD=/nowhere/libnothing.so /usr/libexec/utcstamp/utcstamp epochof 2040-01-01 00:00:00 2>/tmp/preload.err)
    [ "$got" = 2208988800 ] && grep -q "libnothing.so.*cannot be preloaded" /tmp/preload.err \
        || fail "under a preload, epochof says '$got' and '$(cat /tmp/preload.err)'"
fi
exit "$failed"
EOF
cat >"$work/check-links" <<'EOF'
#!/bin/sh
# check-links VERSION: utcstamp is installed at VERSION, every zsh module
# directory's link leads to its module, zsh loads the module from each, and
# bash loads the builtins.
failed=0
fail() { echo "FAIL: $*"; failed=1; }
installed=$(dpkg-query -W -f '${Version}' utcstamp)
[ "$installed" = "$1" ] || fail "utcstamp $installed is installed, not $1"
module=$(dpkg -L utcstamp | grep '/utcstamp-zsh/utcstamp\.so$')
expected=$(/usr/bin/epochof 2040-01-01 00:00:00)
for directory in "$(zsh -fc 'print -r -- $module_path[1]:h')"/*/; do
    [ "$(readlink -f "${directory}utcstamp.so")" = "$module" ] \
        || fail "${directory}utcstamp.so does not lead to $module"
    [ "$(zsh -fc 'module_path=($1) && zmodload utcstamp && epochof -v y 2040-01-01 00:00:00 && print -r -- $y' \
        zsh "$directory")" = "$expected" ] || fail "zsh does not load the module from $directory"
done
[ "$(bash -c 'enable -f "$1" epochof && epochof -v y 2040-01-01 00:00:00 && echo "$y"' \
    bash "$(dpkg -L utcstamp | grep '/bash/utcstamp$')")" = "$expected" ] || fail "bash does not load the builtins"
exit "$failed"
EOF
chmod +x "$work/check-shells" "$work/check-links"

# enter RELEASE NAME: RELEASE's system, as $system, under an overlay of its
# own in $work/NAME, which $root names, with the package and the checks in
# its /tmp; holds the system's lock until leave.
enter() {
    lower=$(system "$1") || return 1
    exec {lock}>"$lower.lock"
    flock "$lock"
    root=$work/$2
    mkdir -p "$root/upper" "$root/work" "$root/merged"
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$root/upper,workdir=$root/work" "$root/merged"
    mounted+=("$root/merged")
    system=$root/merged
    cp "$deb" "$system/tmp/utcstamp.deb"
    cp "$work/utcstamp-previous.deb" "$work/check-shells" "$work/check-links" \
        "$source/tests/printf-v-cases" "$system/tmp/"
}
leave() {
    umount "$system"
    unset 'mounted[${#mounted[@]}-1]'
    flock -u "$lock"
    exec {lock}>&-
}
in_system() { # in_system COMMAND...: runs it in $system, as root logs in there
    case $system in
    "$work"/*/merged) ;;
    *) echo "FAIL: no release system entered, and nothing runs in this machine's root" >&2; exit 1 ;;
    esac
    chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
}
# release_dpkg ARGUMENTS...: the release's own dpkg on its system's root,
# which is the overlay, not this machine's.
release_dpkg() {
    in_system dpkg --root=/ "$@"
}
# installs WHAT VERSION DPKG-ARGUMENTS...: the release's dpkg with those
# arguments, after which utcstamp is at VERSION and its links hold
# (check-links); fails with WHAT.
installs() {
    local what=$1 expected=$2
    shift 2
    if ! release_dpkg "$@" >"$root/dpkg.log" 2>&1; then
        cat "$root/dpkg.log"
        fail "$release: $what: dpkg $* fails"
        return 1
    fi
    in_system /tmp/check-links "$expected" || { fail "$release: $what, the module's links do not hold"; return 1; }
}
failed=0
for release in "${releases[@]}"; do
    enter "$release" "$release" || { fail "no $release system"; continue; }
    tested_bash=$(in_system bash -c 'echo "${BASH_VERSINFO[0]}.${BASH_VERSINFO[1]}"')
    tested_zsh=$(in_system zsh -fc 'print -r -- $ZSH_VERSION')
    echo "=== $release: bash $tested_bash, zsh $tested_zsh"

    # The bash library's symbols from the shell, against what this bash exports.
    bash_program=$(realpath "$system/bin/bash")
    nm -D --defined-only "$bash_program" | awk '{ print $3 }' | sort -u >"$root/exported"
    nm -D --undefined-only "$bash_library" | awk '$1 == "U" && $2 !~ /@/ { print $2 }' | sort -u >"$root/needed"
    lacking=$(comm -23 "$root/needed" "$root/exported")
    [ -z "$lacking" ] || fail "$release's bash does not export what the builtins need: ${lacking//$'\n'/ }"
    # The C library's symbol versions that the .deb's files need, against
    # those that this release's defines: the dynamic build's start file
    # calls the oldest __libc_start_main, which every release has.
    while read -r library needed file; do
        path=$(in_system sh -c 'for d in /lib/$1 /usr/lib/$1 /lib64 /usr/lib64 /lib /usr/lib; do
                [ -e "$d/$2" ] && exec readlink -f "$d/$2"; done; exit 1' sh "$multiarch" "$library" </dev/null) \
            || { fail "$release has no $library, which $file needs"; continue; }
        defined=$(objdump -p "$system$path")
        if ! awk -v version="$needed" '/^Version definitions:/ { d = 1; next } /^$/ { d = 0 }
                d && $1 ~ /^[0-9]+$/ && $4 == version { found = 1 } END { exit !found }' <<<"$defined"; then
            symbols=$(objdump -T "$work/deb$file" | awk -v v="$needed" '$0 ~ "[ (]" v "[) ]" { print $NF }')
            fail "$release's $library has no $needed, which $file needs for ${symbols//$'\n'/ }"
        fi
    done <"$work/needed-versions"

    # Installed at a lower version, then upgraded to this one.
    if installs "installed at a lower version" "$version~previous" --install /tmp/utcstamp-previous.deb \
            && installs "upgraded" "$version" --install /tmp/utcstamp.deb; then
        in_system /tmp/check-shells "${commands[@]}" || fail "$release: the shells' builtins do not behave as the programs"
        # A package that adds the module directory of a zsh of a later
        # version, as an upgrade of zsh within the release does, named after
        # this zsh's with its last number one higher.
        modules=$(in_system zsh -fc 'print -r -- $module_path[1]')
        later=${modules%/*}/$(awk -F. -v OFS=. '{ $NF += 1; print }' <<<"${modules##*/}")
        mkdir -p "$root/later-zsh/DEBIAN" "$root/later-zsh$later/zsh"
        : >"$root/later-zsh$later/zsh/example.so"
        printf '%s\n' "Package: utcstamp-test-later-zsh" "Version: 1" "Architecture: all" \
            "Maintainer: utcstamp developers <utcstamp@example.org>" \
            "Description: the modules of a later zsh" >"$root/later-zsh/DEBIAN/control"
        dpkg-deb --root-owner-group -Zgzip -b "$root/later-zsh" "$system/tmp/later-zsh.deb" >/dev/null
        if installs "a later zsh's module directory added" "$version" --install /tmp/later-zsh.deb; then
            [ -L "$system$later/utcstamp.so" ] || fail "$release: the module is not linked into $later"
            release_dpkg --purge utcstamp-test-later-zsh >"$root/dpkg.log" 2>&1 \
                || { cat "$root/dpkg.log"; fail "$release: the later zsh's modules do not purge"; }
            [ ! -e "$system$later" ] || fail "$release: $later stays when the package that added it goes"
        fi
        installs "downgraded" "$version~previous" --install /tmp/utcstamp-previous.deb || true
    fi
    leave
done

# The package breaks the shells older than the oldest that it serves, which
# are older than these releases' (their versions are tried from their
# sources, and the packages' relations beside stand-ins of them).
while read -r shell version; do
    case $shell in '#'* | '') continue ;; esac
    dpkg-deb -f "$deb" Breaks | grep -q "$shell (<< $version)" || fail "the .deb does not break $shell older than $version"
done <"$source/packaging/oldest-shells"
[ "$failed" = 1 ] || echo "the shells of ${releases[*]} load the .deb's builtins, which behave as its programs"
exit "$failed"
