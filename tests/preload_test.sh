#!/usr/bin/env bash
# Checks that the programs, where they are installed, follow a preload that
# moves their clock as any dynamic program does: libfaketime in its usual
# forms and datefudge, each compared with GNU date under the same preload.
# A static program runs the dynamic build that the install carries beside
# it, also under fakeroot and eatmydata, and without /proc; without that
# build beside it, or with one that it must not start (itself, a copy of
# itself, a program that cannot be loaded here), it goes on as it is, on the
# real clock and silently. The builtins, loaded into a bash and a zsh
# started under faketime, follow it too.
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
for tool in faketime datefudge fakeroot eatmydata cc strings; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# libfaketime itself, for the raw form, where its package put it.
libfaketime=$(dpkg-query -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1) || true
[ -n "$libfaketime" ] || { echo "SKIP: libfaketime.so.1 is not found"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# faketime names its semaphore and shared memory after its process id and
# will not start where a faketime that was killed left them (sem_open: File
# exists): with process ids reused, any earlier run that was stopped could
# fail a later one. Here it starts under an id that has none.
mkdir "$work/faketime"
cat >"$work/faketime/faketime" <<WRAPPER
#!/usr/bin/env bash
if [ -e "/dev/shm/sem.faketime_sem_\$\$" ] || [ -e "/dev/shm/faketime_shm_\$\$" ]; then
    "\$0" "\$@"
    exit
fi
exec $(command -v faketime) "\$@"
WRAPPER
chmod +x "$work/faketime/faketime"
PATH=$work/faketime:$PATH
# shellcheck source=tests/real_clock.sh
source "$(dirname "$0")/real_clock.sh"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Without /proc or /dev, in a mount namespace of its own with an empty file
# system over it: as root, else in a user namespace.
# The propagation is left as it is, since unshare cannot change that of a
# chroot's root (as in tests/on-debian's systems), and made private for the
# one mount covered, so that the empty file system never reaches the caller's.
own_mounts=(unshare -m --propagation unchanged)
[ "$(id -u)" -eq 0 ] || own_mounts=(unshare -rm --propagation unchanged)
# under FORM COMMAND...: runs COMMAND under the preload FORM, stopped after
# two minutes: a program that starts itself for ever fails. The limit runs
# inside faketime, which would leave its semaphore behind if stopped itself.
under() {
    local form=$1
    shift
    local limit=(timeout -k 10 120)
    case $form in
    zone) TZ=Europe/Berlin faketime '2020-01-01 00:30:00' "${limit[@]}" "$@" ;;
    absolute) faketime '2020-01-01 12:00:00' "${limit[@]}" "$@" ;;
    relative) faketime -f '+3d' "${limit[@]}" "$@" ;;
    raw) "${limit[@]}" env LD_PRELOAD="$libfaketime" FAKETIME='@2020-02-29 23:59:00' "$@" ;;
    # The same, started with SIGCHLD ignored.
    raw-without-sigchld)
        "${limit[@]}" env --ignore-signal=CHLD LD_PRELOAD="$libfaketime" FAKETIME='@2020-02-29 23:59:00' "$@"
        ;;
    past-2038) faketime -f '2040-06-01 12:00:00' "${limit[@]}" "$@" ;;
    datefudge) "${limit[@]}" datefudge '2020-01-01 12:00' "$@" ;;
    datefudge-static) "${limit[@]}" datefudge --static '2030-07-04 06:07:08' "$@" ;;
    # Preloads that leave the clock alone, with faketime after them.
    fakeroot) fakeroot -- faketime '2021-03-01 12:00:00' "${limit[@]}" "$@" ;;
    eatmydata) eatmydata faketime -f '-2d' "${limit[@]}" "$@" ;;
    unloadable) "${limit[@]}" env LD_PRELOAD="$work/nowhere/libnothing.so" "$@" ;;
    # An empty file system over /proc or /dev.
    without-proc | without-dev)
        # shellcheck disable=SC2016 # expanded by the shell in the namespace
        "${limit[@]}" "${own_mounts[@]}" sh -c 'mount --make-private "$0" && mount -t tmpfs none "$0" && exec "$@"' "/${form#without-}" \
            env LD_PRELOAD="$libfaketime" FAKETIME='@2020-02-29 23:59:00' "$@"
        ;;
    none) "${limit[@]}" "$@" ;;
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
    "fakeroot calstamp %Y%m%d"
    "eatmydata isostamp %Y-%m-%d"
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
    first=$(under "$expected" date -u +%s 2>"$work/date.err") \
        || { fail "$layout, under $expected: GNU date fails: $(cat "$work/date.err")"; return; }
    got=$(under "$form" "$@" 2>"$work/program.err") || status=$?
    last=$(under "$expected" date -u +%s 2>"$work/date.last.err") \
        || { fail "$layout, under $expected: GNU date fails: $(cat "$work/date.last.err")"; return; }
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
# A caller that ignores SIGCHLD leaves it ignored in the program.
check "SIGCHLD ignored" raw-without-sigchld %Y%j raw "$first/ordstamp"

# Without its dynamic build beside it, or with one that it must not start,
# a static program goes on as it is.
if static "$first/utcstamp"; then
    # The dynamic build's path from the program's directory, as the program
    # holds it: ../DIRECTORY/utcstamp/utcstamp.
    relative=$(strings -a "$first/utcstamp" | grep -E '^\.\./[^/]+/utcstamp/utcstamp$') \
        || { echo "FAIL: $first/utcstamp holds no path ../DIRECTORY/utcstamp/utcstamp to its dynamic build" >&2; exit 1; }
    relative=${relative%%$'\n'*}
    beside=${relative#../}
    beside=${beside%%/*}
    # lay_out NAME: the static program alone in $work/NAME/bin, with a link
    # named after each program of the table.
    lay_out() {
        local entry form program format
        mkdir -p "$work/$1/bin"
        cp "$first/utcstamp" "$work/$1/bin/utcstamp"
        for entry in "${forms[@]}"; do
            read -r form program format <<<"$entry"
            ln -sf utcstamp "$work/$1/bin/$program"
        done
    }
    # The dynamic build missing.
    lay_out alone
    # A link to the program itself in its place, which it would start for
    # ever.
    lay_out itself
    mkdir -p "$(dirname "$work/itself/bin/$relative")"
    ln -s "$work/itself/bin/utcstamp" "$work/itself/bin/$relative"
    # Copies of the static program, each where the other looks for its
    # dynamic build (DIRECTORY/DIRECTORY/DIRECTORY leads back to DIRECTORY).
    lay_out copies
    mkdir -p "$work/copies/$beside/utcstamp" "$work/copies/$beside/$beside/utcstamp"
    cp "$first/utcstamp" "$work/copies/$beside/utcstamp/utcstamp"
    cp "$first/utcstamp" "$work/copies/$beside/$beside/utcstamp/utcstamp"
    ln -s .. "$work/copies/$beside/$beside/$beside"
    # Dynamic programs that the loader cannot finish here: one needs a
    # library that is not there, one a version of the C library that is not
    # (as a build linked against a newer glibc would on an older one).
    mkdir -p "$work/stand-ins"
    printf 'void utcstamp_gone(void) {}\n' >"$work/stand-ins/gone.c"
    cc -shared -fPIC -o "$work/stand-ins/libutcstamp-gone.so" "$work/stand-ins/gone.c"
    printf 'void utcstamp_gone(void);\nint main(void) { utcstamp_gone(); return 0; }\n' >"$work/stand-ins/needs.c"
    lay_out needs-library
    mkdir -p "$(dirname "$work/needs-library/bin/$relative")"
    cc -o "$work/needs-library/bin/$relative" "$work/stand-ins/needs.c" -L"$work/stand-ins" -lutcstamp-gone
    rm "$work/stand-ins/libutcstamp-gone.so"
    # A C library of the test's own, by the name of the system's, that
    # defines a version the system's lacks; the program, linked against it
    # alone, meets the system's.
    mkdir -p "$work/stand-ins/libc"
    printf 'UTCSTAMP_GLIBC_2.99 { global: utcstamp_newer; local: *; };\n' >"$work/stand-ins/versions"
    printf 'void utcstamp_newer(void) {}\n' >"$work/stand-ins/newer.c"
    cc -shared -fPIC -Wl,-soname,libc.so.6 -Wl,--version-script="$work/stand-ins/versions" \
        -o "$work/stand-ins/libc/libc.so.6" "$work/stand-ins/newer.c"
    printf 'void utcstamp_newer(void);\nvoid _start(void) { utcstamp_newer(); }\n' >"$work/stand-ins/newer-main.c"
    lay_out needs-version
    mkdir -p "$(dirname "$work/needs-version/bin/$relative")"
    cc -nostdlib -o "$work/needs-version/bin/$relative" "$work/stand-ins/newer-main.c" "$work/stand-ins/libc/libc.so.6"
    for layout in alone itself copies needs-library needs-version; do
        run_table "$layout" alone "$work/$layout/bin"
    done
    # ... which is wrong wherever the table expects the clock followed.
    for entry in "${forms[@]}"; do
        read -r form program format <<<"$entry"
        [ "$form" = unloadable ] \
            || refused "the real clock under $form" "$form" "$format" "$form" "$work/alone/bin/$program"
    done
fi

# Without /proc, the program finds itself by the path that it was started
# by, also through links, and it needs no /dev; started from an open file
# (fexecve), with no path, it says that the preload cannot reach it, in one
# line, and goes on.
if "${own_mounts[@]}" true 2>/dev/null; then
    check "without /proc" without-proc %Y%j raw "$first/ordstamp"
    check "without /proc, through a link to $first" without-proc %Y%j raw "$work/linked/ordstamp"
    PATH=$first:$PATH check "without /proc, from PATH" without-proc %Y%j raw ordstamp
    # A link from another directory to a link to the program.
    mkdir "$work/elsewhere"
    ln -s ../linked/ordstamp "$work/elsewhere/ordstamp"
    check "without /proc, through links from $work/elsewhere" without-proc %Y%j raw "$work/elsewhere/ordstamp"
    # Nor does it need /dev/null.
    check "without /dev" without-dev %Y%j raw "$first/ordstamp"
    printf '%s\n' '#define _GNU_SOURCE' '#include <fcntl.h>' '#include <unistd.h>' 'extern char** environ;' \
        'int main(int argc, char** argv) {' '    (void)argc;' \
        '    fexecve(open(argv[1], O_RDONLY | O_CLOEXEC), argv + 2, environ);' '    return 127;' '}' \
        >"$work/fexecve.c"
    # Static, so that the preload is the program's alone: libfaketime, where
    # the wrapper did not start it, makes shared memory named after the
    # process and takes it away when the process ends, which one that execs
    # another program never does (and a later process of that id then fails).
    cc -static -o "$work/fexecve" "$work/fexecve.c"
    if static "$first/utcstamp"; then
        status=0 first_reading=$(date -u +%s)
        got=$(under without-proc "$work/fexecve" "$first/utcstamp" calstamp 2>"$work/program.err") || status=$?
        last_reading=$(date -u +%s)
        [ "$status" -eq 0 ] || fail "without /proc, from an open file, calstamp ends with status $status"
        stamp_in_window "without /proc, from an open file" "$got" "$first_reading" "$last_reading" utc_stamp %Y%m%d \
            || fail "without /proc, from an open file, calstamp prints '$got', not the real clock's stamp: $clock_refusal"
        [ "$(cat "$work/program.err")" = "utcstamp: the preload cannot reach this program: without /proc, the path that it was started by does not lead to it" ] \
            || fail "without /proc, from an open file, calstamp writes '$(cat "$work/program.err")' to standard error"
    else
        # A dynamic program is in the preload's reach however it starts.
        check "without /proc, from an open file" without-proc %Y%j raw "$work/fexecve" "$first/utcstamp" ordstamp
    fi
else
    skipped="no mount namespace can be made here (${own_mounts[*]}) to run the programs without /proc"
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
[ -z "${skipped:-}" ] || { echo "SKIP: $skipped"; exit 77; }
echo "the programs in ${layouts[*]} follow libfaketime and datefudge as GNU date does" \
    "(the clock's readings at most $clock_longest_gap s apart)"
