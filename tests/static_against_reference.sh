#!/usr/bin/env bash
# Runs a musl build's static program as users get it, with no file of the
# system: it has no program interpreter, and it runs with an empty directory
# as its root (chrooted into one where the machine runs it itself, as root;
# else under the build's emulator with the empty directory as the prefix of
# every path). On a table of commands it must write the same bytes and end
# with the same status as a reference build's program (this machine's own,
# which the suite has tested, or another build that this machine runs):
# the commands read no clock, or read it between two readings of the clock
# and must give what the reference build's dynamic program gives with the
# tests' clock (tests/test_clock.c) pinned at some second between them.
#   tests/static_against_reference.sh STATIC_BUILD REFERENCE_BUILD
set -euo pipefail
static=$(cd "$1" && pwd)
reference=$(cd "$2" && pwd)
emulator_of() { sed -n 's/^UTCSTAMP_MUSL_EMULATOR:INTERNAL=//p' "$1/CMakeCache.txt"; }
read -ra emulator <<<"$(emulator_of "$static")"
read -ra reference_emulator <<<"$(emulator_of "$reference")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tests/real_clock.sh
source "$(dirname "$0")/real_clock.sh"

program=$static/bin/utcstamp
if readelf -lW "$program" | grep -q INTERP; then
    fail "the static utcstamp names a program interpreter: $(readelf -pW .interp "$program" | grep -o '/[^ ]*')"
fi
root=$work/root
mkdir "$root"
mapfile -t names <"$static/programs.txt"
if [ ${#emulator[@]} -eq 0 ] && [ "$(id -u)" -eq 0 ]; then
    cp "$program" "$root/utcstamp"
    for name in "${names[@]}"; do ln -s utcstamp "$root/$name"; done
    run_static() { chroot "$root" "/$1" "${@:2}"; }
    how="chrooted into a directory that holds only it and its links"
else
    run_static() { (cd "$root" && "${emulator[@]}" ${emulator[0]:+-L "$root"} "$static/bin/$1" "${@:2}"); }
    how="${emulator[0]:+under ${emulator[0]##*/} }with an empty directory as its root"
fi
run_reference() { "${reference_emulator[@]}" "$reference/bin/$1" "${@:2}"; }

# run HOW COMMAND...: what it writes to each stream, and its status.
outcome() {
    local status=0
    "$@" >"$work/out" 2>"$work/err" || status=$?
    printf '%s\n' "status $status" "out $(base64 -w0 "$work/out")" "err $(base64 -w0 "$work/err")"
}

commands=(
    "utcstamp --version" "utcstamp --help" "utcstamp" "utcstamp nosuch -1" "utcstamp calstamp --version"
    "calstamp --help" "fullstamp --version" "rangeoffset --help" "epochof --help"
    "epochof 2040-01-01 00:00:00" "epochof 2106-02-07 06:28:16" "epochof 1969-12-31 23:59:59"
    "epochof 0000-01-01 00:00:00" "epochof 2040-02-30 00:00:00" "epochof garbage 00:00:00"
    "rangeoffset 20380119 21060208" "rangeoffset 19700101 19691231" "rangeoffset 2038011 21060208"
    "hourstamp 9223372036854775807" "secondtag -9223372036854775807" "epochfloor 99999999999999999999"
    "ordtag 99999999999999999999"
)
clocked=("calstamp -1" "isostamp 1" "fullstamp -1" "hourstamp 2" "secondtag 1" "ordtag 1"
         "epochfloor 60" "epochof")
checked=0
for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    expected=$(outcome run_reference "${words[@]}")
    got=$(outcome run_static "${words[@]}")
    [ "$got" = "$expected" ] || fail "$command: the static program gives $got, the reference $expected"
    checked=$((checked + 1))
done
# A clocked command's stamp, against the reference's dynamic build with the
# tests' clock at each second from the reading before it to the one after.
dynamic=$reference/libexec/utcstamp/utcstamp
[ -x "$dynamic" ] || fail "$reference holds no dynamic build to compare with"
[ ${#reference_emulator[@]} -eq 0 ] || fail "$reference runs under an emulator, where this machine's clock for tests does not load"
cc -O2 -fPIC -shared -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -o "$work/test_clock.so" "$(dirname "$0")/test_clock.c" -ldl \
    || fail "the tests' clock does not build for this machine"
# pinned COMMAND... SECONDS: what the reference gives with the clock at SECONDS.
pinned() { LD_PRELOAD=$work/test_clock.so UTCSTAMP_TEST_CLOCK=${*: -1} "$dynamic" "${@:1:$#-1}" 2>&1; }
for command in "${clocked[@]}"; do
    read -r -a words <<<"$command"
    first=$(date -u +%s)
    got=$(run_static "${words[@]}" 2>"$work/err") || fail "$command: fails: $(cat "$work/err")"
    last=$(date -u +%s)
    [ ! -s "$work/err" ] || fail "$command: writes to standard error: $(cat "$work/err")"
    stamp_in_window "$command" "$got" "$first" "$last" pinned "${words[@]}" \
        || fail "$command: the static program gives $got, not what the reference gives: $clock_refusal"
    checked=$((checked + 1))
done
echo "the static program, $how, gives what ${reference#"$PWD"/} gives for $checked commands" \
    "(the clock's readings at most $clock_longest_gap s apart)"
