#!/usr/bin/env bash
# Uses the .deb of a build for another architecture as that architecture's
# users would, under qemu-user, with the bash and zsh of each Debian release
# given (unpacked by tests/run into RELEASE/root, the package unpacked beside
# them into a copy of it), each run straight from this script: qemu-user
# cannot follow a program into another of its architecture where the kernel
# has no binfmt_misc entry for it, so nothing there starts one from another
# (but in the release's system, below).
# - bash loads the builtins with enable -f and zsh the module with zmodload,
#   and under the tests' clock (tests/test_clock.c, built for the
#   architecture) the dynamic build, each builtin's -v and its output give
#   what this machine's dynamic build of the reference build prints under
#   the same clock, also past 2038 wherever the C library has a 64-bit
#   clock (it fails where that instant was not compared); -v takes and
#   refuses the names that this bash's printf -v does;
# - bad input gives the builtins the same message and status as this
#   machine's builtins of the reference build;
# - under the release's libfaketime, the dynamic build and the zsh module
#   give the faked date (libfaketime set by hand moves no clock of bash's
#   own, which its faketime program does, and that program cannot start a
#   shell of another architecture here);
# - the static program, started with LD_PRELOAD set, tries the dynamic build
#   at its place in the package (qemu's -strace shows the execve);
# - in a release's system with dpkg's state (its directory's "system", which
#   tests/run makes for the newest release), in a user namespace whose own
#   binfmt_misc starts the architecture's programs from one another, the
#   system's dpkg installs the .deb, its postinst and trigger link the zsh
#   module for that zsh and a later one's directory, and its purge takes the
#   links away; there the static program under the tests' clock starts its
#   dynamic build for real. Where the kernel gives a user namespace no
#   binfmt_misc of its own, it says so in one line. This machine's
#   binfmt_misc entries and dpkg architectures stay as they were, and no
#   mount or process is left.
#   tests/foreign_shells_test.sh BUILD REFERENCE RELEASE-DIRECTORY...
# REFERENCE is a build of this machine's with the builtins (musl-release).
# A release that lacks the architecture's shells (its directory's "none")
# is left out, saying so in one line.
# Single quotes hold the scripts that the release's shells run.
# shellcheck disable=SC2016
set -euo pipefail
build=$(cd "$1" && pwd)
reference=$(cd "$2" && pwd)
shift 2
source=$(cd "$(dirname "$0")/.." && pwd)
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt"; }
arch=$(cache_value UTCSTAMP_GNU_ARCH "$build")
[ -n "$arch" ] || { echo "SKIP: $build is not built for another architecture's glibc"; exit 77; }
IFS=";" read -ra emulator <<<"$(cache_value UTCSTAMP_GNU_EMULATOR "$build")"
[ ${#emulator[@]} -gt 0 ] || { echo "FAIL: the build found no qemu-user program for $arch" >&2; exit 1; }
qemu=${emulator[0]}
sysroot=$(cache_value UTCSTAMP_SYSROOT "$build")
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
target=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# This machine's binfmt_misc entries and dpkg architectures, which the
# architecture's systems must leave as they are. Its binfmt_misc is read
# where root mounts it in a mount namespace of its own, which leaves no
# mount here, as the machine may not have it mounted.
machine() {
    unshare --mount sh -c 'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; ls -A /proc/sys/fs/binfmt_misc' 2>/dev/null \
        || ls -A /proc/sys/fs/binfmt_misc 2>/dev/null
    dpkg --print-foreign-architectures
}
machine_before=$(machine)
# shellcheck source=tests/real_clock.sh
source "$source/tests/real_clock.sh"

deb=$(ls "$build"/utcstamp_*_"$arch".deb)
dpkg-deb -x "$deb" "$work/deb"
bash_library=/usr/lib/bash/utcstamp
zsh_modules=/usr/lib/$multiarch/utcstamp-zsh
preloadable=/usr/libexec/utcstamp/utcstamp
for file in "$bash_library" "$zsh_modules/utcstamp.so" "$preloadable"; do
    [ -e "$work/deb$file" ] || fail "the .deb for $arch holds no $file"
done
[ "$failed" = 0 ] || exit 1

# The tests' clock, for this architecture, against the C library that the
# package is linked against, so that it loads into every release's shells.
read -ra link_flags <<<"$(cache_value CMAKE_SHARED_LINKER_FLAGS "$build")"
clang --target="$target" --sysroot="$sysroot" "${link_flags[@]}" -O2 -fPIC -shared -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 \
    -o "$work/test_clock.so" "$source/tests/test_clock.c" -ldl \
    || { echo "FAIL: the tests' clock does not build for $arch" >&2; exit 1; }

# The same clock for this machine's dynamic build, which tells the right
# stamps from a fault that the architecture's builds share.
preloadable_build=/libexec/utcstamp/utcstamp
[ -x "$reference$preloadable_build" ] || { echo "FAIL: $reference holds no dynamic build to compare with" >&2; exit 1; }
cc -O2 -fPIC -shared -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -o "$work/host_clock.so" "$source/tests/test_clock.c" -ldl \
    || { echo "FAIL: the tests' clock does not build for this machine" >&2; exit 1; }

# in_system SYSTEM COPY DEB LATER CLOCK MULTIARCH SECONDS EXPECTED: in a user
# namespace whose binfmt_misc starts the architecture's programs, installs
# DEB with the dpkg of a COPY of SYSTEM, where the static program under the
# tests' CLOCK at SECONDS must start its dynamic build and zsh load the
# module from where the postinst linked it, both giving EXPECTED (calstamp
# 0); installs and purges LATER, a later zsh's module directory, which the
# trigger must link the module into and take it from; purges the package,
# which must leave no link. Says what fails, one line each.
# shellcheck disable=SC2317 # run in the namespace, through declare -f
in_system() {
    local system=$2 deb=$3 later=$4 multiarch=$6 seconds=$7 expected=$8 said status got left failed=0
    local modules=/usr/lib/$6/zsh pinned=(env LD_PRELOAD=/usr/lib/utcstamp-test/test_clock.so UTCSTAMP_TEST_CLOCK="$7")
    cp -a "$1" "$system" && mount --rbind /dev "$system/dev" && mount -t proc proc "$system/proc" \
        && cp "$deb" "$system/tmp/utcstamp.deb" && cp "$later" "$system/tmp/later.deb" \
        && mkdir -p "$system/usr/lib/utcstamp-test" && cp "$5" "$system/usr/lib/utcstamp-test/test_clock.so" || return 1
    inside() { chroot "$system" "$@"; }
    # The system's own dpkg, on the system's root and database alone.
    system_dpkg() { inside dpkg --root=/ --admindir=/var/lib/dpkg "$@"; }
    fail() { echo "$*"; failed=1; }
    said=$(system_dpkg -i /tmp/utcstamp.deb 2>&1) || { echo "dpkg -i fails:"$'\n'"$said"; return 1; }
    status=$(inside dpkg-query -W -f '${Status}' utcstamp)
    [ "$status" = "install ok installed" ] || fail "the package is '$status' once installed"
    # The static program starts its dynamic build, which the preload
    # reaches; else it reads the real clock.
    got=$(inside "${pinned[@]}" calstamp 0 2>&1) || true
    [ "$got" = "$expected" ] \
        || fail "calstamp 0 under the tests' clock gives '$got', not $expected: the static program did not start its dynamic build"
    got=$(inside "${pinned[@]}" zsh -fc 'zmodload utcstamp && calstamp -v r 0 && print -r -- $r' 2>&1) || true
    [ "$got" = "$expected" ] || fail "zsh's calstamp after zmodload utcstamp gives '$got', not $expected"
    said=$(system_dpkg -i /tmp/later.deb 2>&1) || fail "a later zsh's module directory does not install:"$'\n'"$said"
    [ "$(inside realpath -e "$modules/99.0/utcstamp.so" 2>&1)" = "/usr/lib/$multiarch/utcstamp-zsh/utcstamp.so" ] \
        || fail "the trigger links no module into a later zsh's $modules/99.0"
    said=$(system_dpkg --purge utcstamp-test-later-zsh 2>&1) || fail "a later zsh's module directory does not purge:"$'\n'"$said"
    [ ! -e "$system$modules/99.0" ] || fail "the trigger leaves $modules/99.0 once its zsh is gone: $(ls -A "$system$modules/99.0")"
    said=$(system_dpkg --purge utcstamp 2>&1) || fail "dpkg --purge fails:"$'\n'"$said"
    left=$(cd "$system" && find "${modules#/}" -name utcstamp.so)
    [ -z "$left" ] || fail "the purge leaves $left"
    return "$failed"
}

mapfile -t commands < <("$source/tests/shell-commands" "$build/programs.txt")
# The releases and instants at which the builtins were compared, and the
# releases whose C library has a 64-bit clock: at every one of those, the
# instant past 2038 must be among them.
compared=() wide_clocks=()
clock=/usr/lib/utcstamp-test/test_clock.so
# 16 December 2026, 22:17:51 UTC, and 3 March 2100, past 32-bit time_t's end.
instants=(1797459471 4107450000)
# Bad input, each line a command for both shells: what the builtins say and
# their status, against this machine's.
bad_input=(
    'epochof -v r 2040-01-01 00:00'
    'epochof 10000-01-01 00:00:00'
    'hourstamp 99999999999999'
    'calstamp -v'
    'calstamp -v 1x -1'
    'rangeoffset 20261209'
    'nameprobe /no/such/directory'
)

for directory in "$@"; do
    release=${directory##*/}
    if [ -e "$directory/none" ]; then
        echo "$arch: $(cat "$directory/none"): its shells are left out"
        continue
    fi
    [ -e "$directory/complete" ] || { fail "$arch: $release's shells are not prepared: $(cat "$directory/failed" 2>/dev/null)"; continue; }
    root=$work/$release
    cp -a "$directory/root" "$root"
    dpkg-deb -x "$deb" "$root"
    mkdir -p "$root${clock%/*}"
    cp "$work/test_clock.so" "$root$clock"
    run() { "$qemu" -L "$root" "$@"; }
    pinned() { # pinned SECONDS COMMAND...: with the tests' clock at SECONDS
        local seconds=$1
        shift
        run -E LD_PRELOAD="$clock" -E UTCSTAMP_TEST_CLOCK="$seconds" "$@"
    }
    bash_version=$(run "$root/bin/bash" -c 'echo "${BASH_VERSINFO[0]}.${BASH_VERSINFO[1]}"')
    zsh_version=$(run "$root/bin/zsh" -fc 'print -r -- $ZSH_VERSION')

    # Each builtin against the dynamic build, at each instant; past 2038
    # only where the C library has a 64-bit clock.
    seconds_list=("${instants[0]}")
    if readelf -W --dyn-syms "$(find "$root" -name 'libc.so.6' | head -n 1)" | grep ' __clock_gettime64@' >/dev/null \
            || readelf -hW "$root$preloadable" | grep 'Class: *ELF64' >/dev/null; then
        seconds_list+=("${instants[1]}")
    fi
    echo "=== $arch, $release: bash $bash_version, zsh $zsh_version; the clock pinned at ${seconds_list[*]}"
    for seconds in "${seconds_list[@]}"; do
        # What this machine's dynamic build prints at that instant, which
        # the architecture's dynamic build and builtins must print too.
        expected=$work/expected-$release-$seconds
        : >"$expected"
        for command in "${commands[@]}"; do
            read -r -a words <<<"$command"
            printf '%s %s\n' "${words[0]}" "$(LD_PRELOAD=$work/host_clock.so UTCSTAMP_TEST_CLOCK=$seconds \
                "$reference$preloadable_build" "${words[@]}" 2>&1)" >>"$expected"
            printf '%s %s\n' "${words[0]}" "$(pinned "$seconds" "$root$preloadable" "${words[@]}" 2>&1)" >>"$work/dynamic"
        done
        [ "$(cat "$work/dynamic")" = "$(cat "$expected")" ] \
            || fail "$arch, $release: the dynamic build at $seconds gives"$'\n'"$(cat "$work/dynamic")"$'\n'"where this machine's gives"$'\n'"$(cat "$expected")"
        rm "$work/dynamic"
        # shellcheck disable=SC2034 # read by the shells through their arguments
        got=$(pinned "$seconds" "$root/bin/bash" -c '
            enable -f /usr/lib/bash/utcstamp "${@%% *}" || exit 1
            for command; do
                read -r -a words <<<"$command"
                "${words[@]:0:1}" -v result "${words[@]:1}" || echo "${words[0]} -v failed"
                printf "%s %s\n" "${words[0]}" "$result"
                printf "%s %s\n" "${words[0]}" "$("${words[@]}")"
            done' bash "${commands[@]}" 2>&1) || true
        [ "$got" = "$(sed 'p' "$expected")" ] \
            || fail "$arch, $release: bash's builtins at $seconds give"$'\n'"$got"$'\n'"where the program gives"$'\n'"$(cat "$expected")"
        got=$(pinned "$seconds" "$root/bin/zsh" -fc '
            module_path=($1 $module_path)
            zmodload utcstamp || exit 1
            shift
            for command; do
                words=(${=command})
                [[ $(whence -w $words[1]) = "$words[1]: builtin" ]] || print -r -- "$words[1] is no builtin"
                $words[1] -v result $words[2,-1] || print -r -- "$words[1] -v failed"
                print -r -- "$words[1] $result"
                print -r -- "$words[1] $($words)"
            done' zsh "$zsh_modules" "${commands[@]}" 2>&1) || true
        [ "$got" = "$(sed 'p' "$expected")" ] \
            || fail "$arch, $release: zsh's builtins at $seconds give"$'\n'"$got"$'\n'"where the program gives"$'\n'"$(cat "$expected")"
        compared+=("$release $seconds")
    done

    # Names that this bash's printf -v takes or refuses.
    mapfile -t cases < <(grep -v '^#' "$source/tests/printf-v-cases")
    for case in "${cases[@]}"; do
        setup=${case%%|*} option=${case#*|}
        builtin=$(pinned "${instants[0]}" "$root/bin/bash" -c "enable -f $bash_library calstamp; $setup; calstamp $option 20; echo \"status \$?\"; declare -p h a r 2>/dev/null" 2>&1 \
            | sed 's/calstamp/NAME/g; s/[0-9]\{8\}/STAMP/g') || true
        printf=$(run "$root/bin/bash" -c "$setup; printf $option %s 20261218; echo \"status \$?\"; declare -p h a r 2>/dev/null" 2>&1 \
            | sed 's/printf/NAME/g; s/[0-9]\{8\}/STAMP/g') || true
        [ "$builtin" = "$printf" ] \
            || fail "$arch, bash $bash_version: calstamp $option after '$setup' gives"$'\n'"$builtin"$'\n'"where printf gives"$'\n'"$printf"
    done

    # Bad input: the builtins' own words and status, as this machine's give
    # them (the shells' prefixes, which their versions word otherwise, aside).
    unprefixed() { sed -E 's/^bash: (line [0-9]+: )?//; s/^zsh://'; }
    for command in "${bad_input[@]}"; do
        name=${command%% *}
        script_bash="enable -f LIBRARY $name; $command; echo \"status \$?\""
        script_zsh="module_path=(MODULES \$module_path); zmodload utcstamp; $command; print -r -- \"status \$?\""
        here=$(bash -c "${script_bash/LIBRARY/$reference/lib/utcstamp}" bash 2>&1 | unprefixed) || true
        there=$(run "$root/bin/bash" -c "${script_bash/LIBRARY/$bash_library}" bash 2>&1 | unprefixed) || true
        [ "$there" = "$here" ] || fail "$arch, bash $bash_version: '$command' gives"$'\n'"$there"$'\n'"where this machine's gives"$'\n'"$here"
        here=$(zsh -fc "${script_zsh/MODULES/$reference/lib/zsh}" zsh 2>&1 | unprefixed) || true
        there=$(run "$root/bin/zsh" -fc "${script_zsh/MODULES/$zsh_modules}" zsh 2>&1 | unprefixed) || true
        [ "$there" = "$here" ] || fail "$arch, zsh $zsh_version: '$command' gives"$'\n'"$there"$'\n'"where this machine's gives"$'\n'"$here"
    done

    # The release's libfaketime, with a date that it keeps still.
    faketime=$(cd "$root" && find usr/lib -path '*/faketime/libfaketime.so.1' | head -n 1)
    faked=(-E LD_PRELOAD="/$faketime" -E FAKETIME="2031-02-03 04:05:06" -E TZ=UTC0)
    expected=20310203040506
    got=$(run "${faked[@]}" "$root$preloadable" fullstamp 2>&1) || true
    [ "$got" = "$expected" ] || fail "$arch, $release: under libfaketime the dynamic build gives '$got', not $expected"
    got=$(run "${faked[@]}" "$root/bin/zsh" -fc 'module_path=($1 $module_path); zmodload utcstamp && fullstamp -v r && print -r -- $r' \
        zsh "$zsh_modules" 2>&1) || true
    [ "$got" = "$expected" ] || fail "$arch, $release: under libfaketime zsh's fullstamp gives '$got', not $expected"

    # The static program under a preload reaches for the dynamic build, from
    # its own place through the link it was started by; qemu cannot start
    # it here, and the program goes on with the real clock. Its trial run
    # throws its standard error away, qemu's trace with it: the trace goes
    # to a file of its own.
    first=$(date -u +%s)
    got=$(run -strace -D "$work/strace" -E LD_PRELOAD=/nowhere/libnothing.so "$root/usr/bin/calstamp" 0 2>/dev/null) \
        || fail "$arch, $release: calstamp under a preload fails"
    last=$(date -u +%s)
    stamp_in_window "$arch, $release: calstamp 0 under a preload" "$got" "$first" "$last" utc_stamp %Y%m%d \
        || fail "$arch, $release: calstamp under a preload that cannot reach its dynamic build gives '$got': $clock_refusal"
    tried=$(sed -n 's/.* execve("\([^"]*\)".*/\1/p' "$work/strace" | head -n 1)
    if [ -z "$tried" ] || [ "$(realpath -m "$tried")" != "$root$preloadable" ]; then
        fail "$arch, $release: under a preload the static program tries '$tried', not $root$preloadable"
    fi
    # A 64-bit C library, or a 32-bit one that defines __clock_gettime64 (as
    # glibc does from 2.34).
    libc=$(find "$root" -name 'libc.so.6' | head -n 1)
    if od -An -tx1 -j4 -N1 "$libc" | grep -qx ' 02' || readelf -W --dyn-syms "$libc" \
            | awk '$7 != "UND" && $8 ~ /^__clock_gettime64@/ { found = 1 } END { exit !found }'; then
        wide_clocks+=("$release")
    fi
    rm -rf "$root"

    # In the release's system with dpkg's state (tests/run makes one), the
    # .deb installed by that system's dpkg, its scripts and trigger run in
    # its own shell, where a binfmt_misc of a user namespace's own starts
    # the architecture's programs from one another (tests/binfmt_namespace).
    if [ -e "$directory/system/none" ]; then
        echo "$arch, $release: $(cat "$directory/system/none"): the .deb is unpacked, not installed, and the static program's exec is read from qemu's trace"
        continue
    fi
    [ -e "$directory/system" ] || continue
    [ -e "$directory/system/complete" ] \
        || { fail "$arch, $release: its system is not prepared: $(cat "$directory/system/failed" 2>/dev/null)"; continue; }
    mapfile -t emulation <"$directory/system/emulator"
    expected=$(LD_PRELOAD=$work/host_clock.so UTCSTAMP_TEST_CLOCK=${instants[0]} "$reference$preloadable_build" calstamp 0)
    # A package of a later zsh's module directory, whose arrival and
    # departure fire the package's trigger.
    later=$work/later
    mkdir -p "$later/DEBIAN" "$later/usr/lib/$multiarch/zsh/99.0"
    echo "a later zsh's module" >"$later/usr/lib/$multiarch/zsh/99.0/later"
    printf '%s\n' "Package: utcstamp-test-later-zsh" "Version: 1" "Architecture: $arch" \
        "Maintainer: utcstamp's tests <tests@invalid>" "Description: a later zsh's module directory" >"$later/DEBIAN/control"
    dpkg-deb -b --root-owner-group "$later" "$work/later.deb" >/dev/null
    status=0
    said=$("$source/tests/binfmt_namespace" "${emulation[@]}" bash -c "$(declare -f in_system); in_system \"\$@\"" \
        bash "$directory/system/root" "$work/system" "$deb" "$work/later.deb" "$work/test_clock.so" "$multiarch" \
        "${instants[0]}" "$expected" 2>&1) || status=$?
    if [ "$status" = 77 ]; then
        echo "$arch, $release: ${said#SKIP: }: the .deb is unpacked, not installed, and the static program's exec is read from qemu's trace"
    elif [ "$status" != 0 ]; then
        fail "$arch, $release: in its system:"$'\n'"$said"
    else
        echo "$arch, $release: the .deb installs, triggers and purges with the system's dpkg, and the static program starts its dynamic build"
    fi
    rm -rf "$work/system" "$later" "$work/later.deb"
done
for release in "${wide_clocks[@]}"; do
    printf '%s\n' "${compared[@]}" | grep -qx "$release ${instants[1]}" \
        || fail "$arch, $release: the C library has a 64-bit clock, but no instant past 2038 (${instants[1]}) was compared"
done
[ "$(machine)" = "$machine_before" ] \
    || fail "$arch: this machine's binfmt_misc entries and dpkg architectures were"$'\n'"$machine_before"$'\n'"and are"$'\n'"$(machine)"
! grep -q " $work" /proc/self/mounts || fail "$arch: a mount is left under $work"
for process in /proc/[0-9]*; do
    case $(readlink "$process/root" 2>/dev/null) in
        "$work"*) fail "$arch: process ${process#/proc/} is left in $(readlink "$process/root")" ;;
    esac
done
[ "$failed" = 0 ] && echo "$arch: the package's builtins and dynamic build behave as its programs in each release's shells (the clock's readings at most $clock_longest_gap s apart)"
exit "$failed"
