#!/usr/bin/env bash
# tests/run's verdicts, in a copy of it whose steps are stand-ins: a step
# that exits 0 passed, one that exits 77 is skipped with the reason of its
# "SKIP: " line, any other failed; the summary ends with "steps: N passed,
# N failed, N skipped", and under CI=true a skipped step fails the run. A
# step asked for without the step whose build it needs (musl-instructions,
# packages: musl-release) gets that build, once.
#   tests/run_summary_test.sh
# The stand-ins' texts, in single quotes, expand where they run.
# shellcheck disable=SC2016
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

copy=$work/copy stand_ins=$work/stand-ins
mkdir -p "$copy/tests" "$copy/bench" "$copy/fuzz" "$stand_ins"
cp "$source/tests/run" "$source/tests/apt.sh" "$copy/tests/"
# The checks compile against the zsh module's headers from src.
ln -s "$source/src" "$copy/src"
script() { # script FILE TEXT: an executable sh script of TEXT
    printf '#!/bin/sh\n%s\n' "$2" >"$1"
    chmod +x "$1"
}
script "$copy/tests/lint" 'echo "lint: stand-in"'
script "$copy/tests/macos_test.sh" 'echo "macOS: stand-in"; echo "SKIP: no zig for this machine"; exit 77'
script "$copy/tests/packages_test.sh" 'echo "SKIP: the packages'"'"' checks need root"; echo "a last line"; exit 77'
script "$copy/fuzz/run" 'echo "fuzz: stand-in fails" >&2; exit 1'
script "$copy/bench/instructions" 'test -x "$1/hardening_check"'
# cmake, recording each command line, makes a build that passes its
# hardening check; apt-get and sudo install nothing.
script "$stand_ins/cmake" 'echo "$*" >>"$CMAKE_LOG"
case $1 in --preset) mkdir -p "build/$2" && printf "#!/bin/sh\n" >"build/$2/hardening_check" && chmod +x "build/$2/hardening_check" ;; esac'
script "$stand_ins/apt-get" 'exit 0'
script "$stand_ins/sudo" 'exec "$@"'

run() { # run OUTPUT CI STEP...: the copy's tests/run under CI=CI, its status in OUTPUT.status
    local output=$1 ci=$2 status=0
    shift 2
    CI=$ci CMAKE_LOG=$work/cmake.log PATH=$stand_ins:$PATH "$copy/tests/run" "$@" >"$output" 2>&1 </dev/null \
        || status=$?
    echo "$status" >"$output.status"
}
show() { # show OUTPUT MESSAGE: fails with MESSAGE and the run's output
    cat "$1" >&2
    fail "$2"
}
verdict() { # verdict OUTPUT STEP: the step's line of the summary, times left out
    sed '1,/^=== summary$/d' "$1" | awk -v step="$2" '$1 == step' | sed 's/  *[0-9]* s  *[0-9]* CPU-s//'
}

: >"$work/cmake.log"
run "$work/mixed" false lint macos fuzz musl-instructions packages
expected=("lint                     passed" "macos                    skipped no zig for this machine"
    "fuzz                     FAILED" "musl-release             passed" "musl-instructions        passed"
    "packages                 skipped the packages' checks need root")
for line in "${expected[@]}"; do
    [ "$(verdict "$work/mixed" "${line%% *}")" = "$line" ] \
        || show "$work/mixed" "tests/run's summary gives \"$(verdict "$work/mixed" "${line%% *}")\", not \"$line\""
done
last=$(tail -n 1 "$work/mixed")
[ "$last" = "steps: 3 passed, 1 failed, 2 skipped" ] || show "$work/mixed" "tests/run's summary ends with \"$last\""
[ "$(cat "$work/mixed.status")" -ne 0 ] || show "$work/mixed" "tests/run exits with 0 where a step failed"
configures=$(grep -c -- '--preset musl-release' "$work/cmake.log" || true)
[ "$configures" = 1 ] || show "$work/mixed" "musl-release is configured $configures times for the steps that need it"

for ci in false true; do
    run "$work/ci-$ci" "$ci" lint macos
    status=$(cat "$work/ci-$ci.status")
    case $ci:$status in
    false:0 | true:[1-9]*) ;;
    *) show "$work/ci-$ci" "with CI=$ci, a run with one step passed and one skipped exits with $status" ;;
    esac
done
echo "tests/run tells passed, failed and skipped steps with their reasons, fails CI on a skip, and makes a needed build once"
