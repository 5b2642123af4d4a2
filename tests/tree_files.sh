# shellcheck shell=bash
# Sourced by the scripts that read the source tree's own files (tests/lint,
# tests/added_program_test.sh), which work alike in a clone and in the
# tree of its git archive tarball, which has no history.

# tree_files TOP: the tree's files under TOP, relative to it, one a line:
# git's list where TOP is the top of a clone, else every file but the
# builds' (what the tarball holds).
tree_files() {
    local top
    top=$(cd "$1" && pwd -P) || return 1
    if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
        git -C "$top" ls-files
    else
        (cd "$top" && find . \( -path ./build -o -path ./.git \) -prune -o \( -type f -o -type l \) -print \
            | sed 's|^\./||' | LC_ALL=C sort)
    fi
}
