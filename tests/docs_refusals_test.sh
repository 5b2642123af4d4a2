#!/usr/bin/env bash
# shellcheck disable=SC2016 # the README's examples, written as it writes them, expand in the shells that run them
# Feeds docs_tests a copy of README.md with one wrong example of each form
# that it reads, which it must fail, naming that example: a zsh block's
# "# →", the file that a line's "# →" names, the status in the table of odd
# arguments, and the instant that the examples run at. The copy as it is
# must pass, so that each failure is the wrong example's.
#   tests/docs_refusals_test.sh DOCS_TESTS
set -euo pipefail
docs_tests=$1
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
readme_tests='DocExamples.TheReadmes*'

# run NAME FILTER: docs_tests on $work/NAME/README.md, its output in $work/NAME.log
run() {
    UTCSTAMP_DOCS_DIR=$work/$1 "$docs_tests" --gtest_filter="$2" >"$work/$1.log" 2>&1
}
copy() { # copy NAME: a copy of the README as NAME, to make wrong
    mkdir "$work/$1"
    cp "$source/README.md" "$work/$1/README.md"
}

copy right
run right "$readme_tests" || { cat "$work/right.log" >&2; fail "docs_tests fails the README as it is"; }
if grep -q '^\[  SKIPPED \]' "$work/right.log"; then
    echo "SKIP: docs_tests skips the README's examples: $(grep -m 1 'Skipped' -A 1 "$work/right.log" | tail -n 1)"
    exit 77
fi

# refused NAME TEST WHAT TEXT: docs_tests' TEST fails the copy NAME,
# printing TEXT, as it must for WHAT.
refused() {
    local status=0
    run "$1" "DocExamples.$2" || status=$?
    [ "$status" -eq 1 ] || { cat "$work/$1.log" >&2; fail "docs_tests passes $3 (status $status)"; }
    grep -qF -- "$4" "$work/$1.log" || { cat "$work/$1.log" >&2; fail "docs_tests fails $3 without naming it ($4)"; }
}
# A zsh block, read in zsh, whose line prints the stamp of another day.
copy zsh
printf '%s\n' '```zsh' 'print -r -- $(calstamp -1)   # → 20261216' '```' >>"$work/zsh/README.md"
refused zsh TheReadmesBlocksDoWhatTheirCommentsSay "a zsh block's wrong result" 'print -r -- $(calstamp -1)'
# A line that prints nothing and makes another file than its "# →" names.
copy file
printf '%s\n' '```sh' 'touch "app-$(calstamp -1).log"   # → app-20261216.log' '```' >>"$work/file/README.md"
refused file TheReadmesBlocksDoWhatTheirCommentsSay "a line that makes another file than it names" \
    'no file app-20261216.log'
# A row of the odd arguments that gives the right text with the wrong status.
copy status
sed -i '/^| you write | you get |/{n;a\
| `rangeoffset 20261209` | `Usage: rangeoffset begYYYYMMDD endYYYYMMDD`, status 0 | a wrong status |
}' "$work/status/README.md"
grep -qF '`, status 0 | a wrong status |' "$work/status/README.md" || fail "the README has no table of odd arguments to add a row to"
refused status TheReadmesOddArgumentsGiveWhatItsTableSays "a row of odd arguments with the wrong status" \
    'Which is: 1'
# The README naming another instant than the one its examples run at.
copy instant
sed -i 's/16 December 2026, 22:17:51 UTC/17 December 2026, 22:17:51 UTC/' "$work/instant/README.md"
refused instant TheReadmesCommandsPrintWhatTheirArrowsShow "a README that names another instant" \
    "README.md no longer names the examples' instant"
echo "docs_tests fails a README with a wrong zsh block, a wrong file named by its # →, a wrong status among the odd arguments, and another instant"
