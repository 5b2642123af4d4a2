#!/usr/bin/env bash
# A program added to UTCSTAMP_TIME_COMMANDS (src/Dates/commands.h) joins a
# build that was configured before it: the next build runs CMake again by
# itself, and the build's list of programs (programs.txt, which the links,
# the install, the completions and the scripts follow) holds it, in
# commands.h's order. Checked in a copy of the sources, configured once with
# the least in it (a dynamic build, no tests, no shells' builtins), and
# built only as far as a target that compiles nothing.
#   tests/added_program_test.sh
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
show_fail() { # show_fail FILE MESSAGE: fails with FILE's text
    cat "$1" >&2
    fail "$2"
}

copy=$work/source build=$work/build
mkdir "$copy"
# shellcheck source=tests/tree_files.sh
source "$source/tests/tree_files.sh"
tree_files "$source" | tr '\n' '\0' | tar -C "$source" --null --ignore-failed-read -T - -cf - | tar -C "$copy" -xf -
cmake -S "$copy" -B "$build" -DUTCSTAMP_STATIC=OFF -DUTCSTAMP_TESTS=OFF -DUTCSTAMP_BASH=OFF -DUTCSTAMP_ZSH=OFF \
    >"$work/configure.log" 2>&1 || show_fail "$work/configure.log" "the copy of the sources does not configure"
before=$(cat "$build/programs.txt")

# What the configure read and wrote is made a minute older than the edit
# below, which is then newer however soon it follows.
find "$work" -exec touch -h -d '1 minute ago' {} +
header=$copy/src/Dates/commands.h
awk '{ print } /^#define UTCSTAMP_TIME_COMMANDS\(X\)/ { print "    X(addedstamp) \\" }' "$header" >"$work/commands.h"
grep -q 'X(addedstamp)' "$work/commands.h" || fail "commands.h has no line '#define UTCSTAMP_TIME_COMMANDS(X)' to add a program to"
cat "$work/commands.h" >"$header"
# The new program's source, which the build only has to find: nothing here
# compiles it.
: >"$copy/src/Dates/addedstamp.cpp"

# Every target first brings the build up to date with its configure
# inputs; the Debian changelog's only compresses a file.
cmake --build "$build" --target debian_changelog >"$work/build.log" 2>&1 \
    || show_fail "$work/build.log" "the build fails once a program is added to commands.h"
expected=$(printf 'addedstamp\n%s' "$before")
got=$(cat "$build/programs.txt")
[ "$got" = "$expected" ] \
    || fail "once addedstamp is added first to commands.h, the next build's programs.txt is '${got//$'\n'/ }', not '${expected//$'\n'/ }'"
echo "a program added to commands.h is in the next build's programs.txt"
