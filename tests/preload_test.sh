#!/usr/bin/env bash
# Checks that the programs, where they are installed, follow a preload that
# moves their clock as any dynamic program does: libfaketime in its usual
# forms and datefudge, each compared with GNU date under the same preload.
# A static program runs the dynamic build that the install carries beside
# it; without that build beside it (the layout "alone"), it goes on as it
# is, on the real clock and silently. The builtins, loaded into a bash and a
# zsh started under faketime, follow it too.
#   tests/preload_test.sh [--bash LIBRARY] [--zsh MODULE_DIRECTORY] BIN...
# Each BIN is a directory that holds the programs (an install's bin, a
# build's): the table runs in each, and in the first also by the name alone
# (from PATH), through a link to the directory, and as "utcstamp PROGRAM".
set -euo pipefail
bash_builtins="" zsh_modules=""
while [ $# -gt 0 ]; do
    case $1 in
    --bash) bash_builtins=$2 ;;
    --zsh) zsh_modules=$2 ;;
    *) break ;;
    esac
    shift 2
done
[ $# -gt 0 ] || { echo "usage: tests/preload_test.sh [--bash LIBRARY] [--zsh MODULE_DIRECTORY] BIN..." >&2; exit 2; }
for tool in faketime datefudge; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# libfaketime itself, for the raw form, where its package put it.
libfaketime=$(dpkg-query -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1) || true
[ -n "$libfaketime" ] || { echo "SKIP: libfaketime.so.1 is not found"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/real_clock.sh
source "$(dirname "$0")/real_clock.sh"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# under FORM COMMAND...: runs COMMAND under the preload FORM.
under() {
    local form=$1
    shift
    case $form in
    zone) TZ=Europe/Berlin faketime '2020-01-01 00:30:00' "$@" ;;
    absolute) faketime '2020-01-01 12:00:00' "$@" ;;
    relative) faketime -f '+3d' "$@" ;;
    raw) LD_PRELOAD=$libfaketime FAKETIME='@2020-02-29 23:59:00' "$@" ;;
    past-2038) faketime -f '2040-06-01 12:00:00' "$@" ;;
    datefudge) datefudge '2020-01-01 12:00' "$@" ;;
    datefudge-static) datefudge --static '2030-07-04 06:07:08' "$@" ;;
    unloadable) LD_PRELOAD=$work/nowhere/libnothing.so "$@" ;;
    none) "$@" ;;
    esac
}
# The forms, each with a program and the date format that gives its stamp.
# A clock that starts at an instant runs from each process's start, so those
# instants lie a minute or more before the next change of the stamp; where
# the stamp shows seconds the clock stands still (an instant without "@",
# datefudge --static). An offset runs with the real clock, which date's two
# readings bracket.
forms=(
    "zone hourstamp %Y%m%d%H"
    "absolute calstamp %Y%m%d"
    "relative isostamp %Y-%m-%d"
    "raw ordstamp %Y%j"
    "past-2038 epochof %s"
    "datefudge calstamp %Y%m%d"
    "datefudge-static fullstamp %Y%m%d%H%M%S"
    "unloadable calstamp %Y%m%d"
)

# check LAYOUT FORM FORMAT EXPECTED COMMAND...: COMMAND under the preload
# FORM prints what GNU date +FORMAT prints under EXPECTED (the same preload,
# or none where the program cannot follow it): the stamp of a second between
# date's two readings, however long a loaded machine takes between them,
# with status 0 and the standard error that date gives under the same
# preload (or none).
check() {
    local layout=$1 form=$2 format=$3 expected=$4 first last got status=0 errors
    shift 4
    first=$(under "$expected" date -u +%s 2>"$work/date.err")
    got=$(under "$form" "$@" 2>"$work/program.err") || status=$?
    last=$(under "$expected" date -u +%s 2>/dev/null)
    if [ "$expected" = "$form" ]; then
        errors=$(cat "$work/date.err")
    else
        errors=""
    fi
    [ "$status" -eq 0 ] || fail "$layout, under $form: $* ends with status $status"
    # A clock that starts at an instant in each process can read less in the
    # later process, which was quicker to read it.
    if [ "$first" -gt "$last" ] 2>/dev/null; then
        read -r first last <<<"$last $first"
    fi
    stamp_in_window "$layout, under $form: $*" "$got" "$first" "$last" utc_stamp "$format" \
        || fail "$layout, under $form: $* prints '$got', not what GNU date does: $clock_refusal"
    [ "$(cat "$work/program.err")" = "$errors" ] \
        || fail "$layout, under $form: $* writes '$(cat "$work/program.err")' to standard error, not '$errors'"
}
# fails CHECK...: whether CHECK fails, its failures counted apart from the
# script's.
fails() {
    local failures=0
    "$@" 2>/dev/null
    [ "$failures" -gt 0 ]
}
# refused WHAT FORM FORMAT EXPECTED COMMAND...: check refuses COMMAND, which
# is wrong.
refused() {
    fails check "$@" || fail "the comparison with GNU date takes $1"
}

# The preloads move GNU date's clock, or the table would show nothing.
for entry in "${forms[@]}"; do
    read -r form program format <<<"$entry"
    [ "$form" = unloadable ] && continue
    [ "$(under "$form" date -u "+$format")" != "$(date -u "+$format")" ] \
        || fail "GNU date under $form does not move its clock"
done
# The comparison refuses a stamp a second or a day from date's readings,
# where the clock stands still or runs from an instant.
refused "a second before" past-2038 %s past-2038 date -u -d '1 second ago' +%s
refused "a second after" datefudge-static %Y%m%d%H%M%S datefudge-static \
    date -u -d '1 second' +%Y%m%d%H%M%S
refused "the day before" absolute %Y%m%d absolute date -u -d yesterday +%Y%m%d
refused "the day after" relative %Y-%m-%d relative date -u -d tomorrow +%Y-%m-%d

static() { ! readelf -lW "$1" | grep -q INTERP; }
# run_table LAYOUT EXPECTATION BIN: every form, with each program run from
# BIN; EXPECTATION "follows" or "alone".
run_table() {
    local layout=$1 expectation=$2 bin=$3 entry form program format expected
    for entry in "${forms[@]}"; do
        read -r form program format <<<"$entry"
        expected=$form
        [ "$expectation" = follows ] || expected=none
        check "$layout" "$form" "$format" "$expected" "$bin/$program"
    done
}

layouts=()
for bin in "$@"; do
    layouts+=("$(cd "$bin" && pwd)")
done
first=${layouts[0]}
for bin in "${layouts[@]}"; do
    run_table "$bin" follows "$bin"
done
# The first layout by the other ways of starting a program: by its name
# alone, found on PATH; as "utcstamp PROGRAM"; through a link to the
# directory.
for entry in "${forms[@]}"; do
    read -r form program format <<<"$entry"
    PATH=$first:$PATH check "from PATH" "$form" "$format" "$form" "$program"
    check "utcstamp PROGRAM in $first" "$form" "$format" "$form" "$first/utcstamp" "$program"
done
ln -s "$first" "$work/linked"
run_table "a link to $first" follows "$work/linked"

# Without its dynamic build beside it, a static program goes on as it is.
if static "$first/utcstamp"; then
    mkdir -p "$work/alone/bin"
    cp "$first/utcstamp" "$work/alone/bin/utcstamp"
    for entry in "${forms[@]}"; do
        read -r form program format <<<"$entry"
        ln -sf utcstamp "$work/alone/bin/$program"
    done
    run_table "alone" alone "$work/alone/bin"
    # ... which is wrong wherever the table expects the clock followed.
    for entry in "${forms[@]}"; do
        read -r form program format <<<"$entry"
        [ "$form" = unloadable ] \
            || refused "the real clock under $form" "$form" "$format" "$form" "$work/alone/bin/$program"
    done
fi

# What a run says that does not depend on the clock is the same under a
# preload: the name that it was started under, its messages and statuses.
for words in "utcstamp --version" "calstamp 99999999999999999999" "rangeoffset 20261209" \
    "utcstamp" "utcstamp nosuchstamp"; do
    read -ra command <<<"$words"
    command[0]=$first/${command[0]}
    plain_status=0 status=0
    plain=$("${command[@]}" 2>&1) || plain_status=$?
    got=$(under absolute "${command[@]}" 2>&1) || status=$?
    [ "$got:$status" = "$plain:$plain_status" ] \
        || fail "under faketime, '$words' says '$got' (status $status), not '$plain' (status $plain_status)"
done

# The builtins, loaded into shells started under faketime.
# check_shell WHAT FORM GOT: GOT, "DAY SECONDS" from a shell under FORM, is
# what date prints under it. A clock that starts at an instant runs from the
# shell's own start, however long the shell takes to load the builtins: there
# only the day, which lies hours from its change, is compared; where the clock
# stands still, the seconds too.
check_shell() {
    local what=$1 form=$2 got=$3 format='%Y%m%d %s' expected
    if [ "$form" = absolute ]; then
        format=%Y%m%d
        got=${got%% *}
    fi
    expected=$(under "$form" date -u "+$format")
    [ "$got" = "$expected" ] || [ "$got" = "$(under "$form" date -u "+$format")" ] \
        || fail "$what under $form: '$got', GNU date '$expected'"
}
if [ -n "$bash_builtins" ]; then
    for form in absolute past-2038; do
        # shellcheck disable=SC2016 # expanded by the bash under test
        got=$(under "$form" bash -c 'enable -f "$1" calstamp epochof && calstamp -v day && epochof -v now \
            && echo "$day $now"' bash "$bash_builtins")
        check_shell "the bash builtins" "$form" "$got"
    done
fi
if [ -n "$zsh_modules" ]; then
    for form in absolute past-2038; do
        # shellcheck disable=SC2016 # expanded by the zsh under test
        got=$(under "$form" zsh -fc 'module_path=("$1" $module_path) && zmodload utcstamp && calstamp -v day \
            && epochof -v now && print -r -- "$day $now"' zsh "$zsh_modules")
        check_shell "the zsh module" "$form" "$got"
    done
fi

[ "$failures" -eq 0 ] || { echo "preloads: $failures failures" >&2; exit 1; }
echo "the programs in ${layouts[*]} follow libfaketime and datefudge as GNU date does" \
    "(the clock's readings at most $clock_longest_gap s apart)"
