#!/usr/bin/env bash
# Completes utcstamp's first argument in bash and in zsh as a user's Tab
# does, from the completion files given: bash sources its file and runs the
# function that complete names for utcstamp; zsh, in a terminal of its own
# (zpty), finds _utcstamp on its function path through compinit, and each
# Tab's matches are what the function hands to compadd.
# The programs are those of the build's list, PROGRAMS (its programs.txt).
#   tests/completion_test.sh BASH_FILE ZSH_DIRECTORY PROGRAMS
set -euo pipefail
command -v zsh >/dev/null || { echo "SKIP: zsh is not installed"; exit 77; }
bash_file=$1
zsh_directory=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
sorted() { tr ' ' '\n' | awk NF | LC_ALL=C sort | paste -sd ' ' -; }
programs=$(sorted <"$3")
[ -n "$programs" ] || fail "$3 lists no program"
# The line typed before the Tab, and the matches offered, sorted.
cases=(
    "utcstamp |--help --version $programs"
    "utcstamp ord|$(grep '^ord' "$3" | sorted)"
    "utcstamp --|--help --version"
    "utcstamp x|"
    "utcstamp calstamp |"
)

for case in "${cases[@]}"; do
    line=${case%%|*} expected=${case#*|}
    got=$(bash --norc --noprofile -c '
        source "$1" || exit 1
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
        function=$(complete -p utcstamp | sed -n "s/.* -F \([^ ]*\) utcstamp$/\1/p")
        "$function" utcstamp "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"' bash "$bash_file" "$line" | sorted)
    [ "$got" = "$expected" ] || fail "bash completes '$line' with '$got', not '$expected'"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lines=()
for case in "${cases[@]}"; do
    lines+=("${case%%|*}")
done
# zsh_matches: each line typed at a fresh prompt, followed by a Tab, then
# cleared, and an empty line entered: zsh drops what is typed before its
# line editor starts. The prompt is written so that it is not in the text
# typed. Every compadd in the completion writes the matches that it keeps
# for the line to $work/matches.
zsh_matches() {
    rm -f "$work/matches"
    # shellcheck disable=SC2016 # a zsh script, which types text into the zsh in the terminal
    zsh -f -c '
zmodload zsh/zpty || exit 1
zpty shell zsh -f -i
ready() { zpty -r shell output "*<ready>*" }
zpty -w shell "PS1=\"<\"ready\">\"; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
ready
zpty -w shell "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -r -- \"\$BUFFER|\${m[*]}\" >>${(q)2}; builtin compadd \"\$@\" }"
for line in "${@[3,-1]}"; do
    ready
    zpty -w shell "$line"$'\''\t\C-u'\''
done
ready
zpty -w shell exit
while zpty -r shell output; do :; done
' zsh "$zsh_directory" "$work/matches" "${lines[@]}" >/dev/null 2>&1 || fail "zsh could not be run in a terminal of its own"
    touch "$work/matches"
}
# zsh_mismatch: the first line whose matches are not those expected, said.
zsh_mismatch() {
    local case line expected got
    for case in "${cases[@]}"; do
        line=${case%%|*} expected=${case#*|}
        got=$(awk -F '|' -v line="$line" '$1 == line { print $2 }' "$work/matches" 2>/dev/null | sorted)
        [ "$got" = "$expected" ] || { echo "zsh completes '$line' with '$got', not '$expected'"; return; }
    done
}
# A loaded machine can still start the line editor after a line was typed,
# which it then drops: the terminal is tried three times before a line's
# matches count as wrong, which a wrong completion gives every time.
for _ in 1 2 3; do
    zsh_matches
    mismatch=$(zsh_mismatch)
    [ -n "$mismatch" ] || break
done
[ -z "$mismatch" ] || fail "$mismatch"
echo "bash and zsh complete utcstamp's programs, --help and --version"
