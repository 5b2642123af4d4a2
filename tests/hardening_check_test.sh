#!/usr/bin/env bash
# Checks the hardening check (hardening_test.sh) itself, on builds of one
# small source (tests/hardening/weakened.cpp) made by COMPILER as the project
# builds its own files: with every protection, as a program and as a shell's
# library, the check passes it; with one protection weakened or left out, it
# fails it, naming that protection and no other, in the whole line that it
# gives where that line is the same from every compiler.
#   tests/hardening_check_test.sh COMPILER
# A row whose protection the compiler does not offer for its target, or that
# the check reads only in x86 code, is skipped where that is so, saying so.
set -euo pipefail
compiler=$1
source=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

protected=(-O2 -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
           -fstack-clash-protection -fcf-protection)
# The stack protector and fortification are read alike in both kinds, and
# the rest in libraries alone.
# kind | what the check must say is missing (empty: nothing) | the
# protection's own flag, which the compiler must take | compile flags after
# the protected ones | link flags after those of the kind | the whole line
# that the check must give, where the source fixes it (the size of a frame
# is the compiler's choice)
stack_protector='FAIL: program weakened has no strong stack protector: no function that reads the clock into its own frame calls __stack_chk_fail (-fstack-protector-strong), such as seconds_now()'
relro='FAIL: library libweakened.so has no RELRO: no GNU_RELRO segment (link with -z relro)'
binding='FAIL: library libweakened.so has no immediate binding: no BIND_NOW in its dynamic section (link with -z now)'
rows=(
    'program|||||'
    'library|||||'
    "program|strong stack protector|-fstack-protector-strong|-fstack-protector||$stack_protector"
    "program|strong stack protector|-fstack-protector-strong|-fno-stack-protector||$stack_protector"
    'program|fortification||-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=1||FAIL: program weakened has no fortification: 1 of its objects are optimised without it (-D_FORTIFY_SOURCE=2), such as CMakeFiles/weakened.dir/weakened.cpp.o'
    'library|stack clash protection|-fstack-clash-protection|-fno-stack-clash-protection||'
    'library|control-flow protection|-fcf-protection|-fcf-protection=none||FAIL: library libweakened.so has no control-flow protection: 2 exported functions do not begin with endbr, such as _Z11newlines_ini (-fcf-protection)'
    "library|RELRO|||-Wl,-z,norelro|$relro"
    "library|immediate binding|||-Wl,-z,lazy|$binding"
)
# right EXPECTED LINE STATUS SAID: whether the check's verdict on a build is
# the right one: a pass, saying nothing, where EXPECTED is empty; else
# status 1 and every FAIL line SAID naming EXPECTED as missing and nothing
# else, and SAID being LINE where that is given.
right() {
    local expected=$1 line=$2 status=$3 said=$4
    if [ -z "$expected" ]; then
        [ "$status" -eq 0 ] && [ -z "$said" ]
        return
    fi
    [ "$status" -eq 1 ] || return 1
    if [ -n "$line" ]; then
        [ "$said" = "$line" ]
        return
    fi
    [ "$(sed -E 's/^FAIL: [^ ]+ [^ ]+ has no (.*): .*/\1/' <<<"$said" | sort -u)" = "$expected" ]
}
# Verdicts that right must refuse: a failure for another protection than
# the one weakened, by its whole line or by its name, and one for that
# protection and another.
clash='FAIL: library libweakened.so has no stack clash protection: a function lowers the stack pointer by 6024 bytes at once (-fstack-clash-protection)'
wrong=(
    "RELRO|$relro|$binding"
    "stack clash protection||$binding"
    "stack clash protection||$clash"$'\n'"$binding"
)
takes() { # takes FLAG: whether the compiler compiles with FLAG and says nothing
    printf 'int probe(int x) { return x + 1; }\n' |
        "$compiler" -Werror "$1" -x c++ -c -o "$work/probe.o" - >/dev/null 2>&1
}
x86=no
case $("$compiler" -dumpmachine) in x86_64-* | i?86-*) x86=yes ;; esac

failed=0 number=0
for verdict in "${wrong[@]}"; do
    IFS='|' read -r -d '' expected line said <<<"$verdict" || true
    if right "$expected" "$line" 1 "${said%$'\n'}"; then
        echo "FAIL: a verdict for a build without $expected is taken as right: ${said%$'\n'}" >&2
        failed=1
    fi
done
for row in "${rows[@]}"; do
    IFS='|' read -r kind expected own compile link line <<<"$row"
    number=$((number + 1))
    name="row $number ($kind, ${compile:-${link:-every protection}})"
    if [ -n "$own" ] && ! takes "$own"; then
        echo "$name: skipped: $compiler does not take $own"
        continue
    fi
    if [ "$x86" = no ] && { [ "$expected" = "stack clash protection" ] || [ "$expected" = "control-flow protection" ]; }; then
        echo "$name: skipped: the check reads $expected in x86 code alone"
        continue
    fi
    dir=$work/$number
    mkdir -p "$dir/CMakeFiles/weakened.dir"
    read -ra extra_compile <<<"$compile"
    read -ra extra_link <<<"$link"
    command=("$compiler" "${protected[@]}" "${extra_compile[@]}")
    case $kind in
    program)
        command+=(-DHARDENING_PROGRAM)
        file=$dir/weakened
        linking=()
        ;;
    library)
        command+=(-fPIC)
        file=$dir/libweakened.so
        linking=(-shared "-Wl,-z,relro,-z,now")
        ;;
    esac
    command+=(-o CMakeFiles/weakened.dir/weakened.cpp.o -c "$source/hardening/weakened.cpp")
    # The compile command as CMake writes it into compile_commands.json.
    printf '[\n{\n  "directory": "%s",\n  "command": "%s",\n  "file": "%s"\n}\n]\n' \
        "$dir" "${command[*]}" "$source/hardening/weakened.cpp" >"$dir/compile_commands.json"
    (cd "$dir" && "${command[@]}" && "$compiler" "${linking[@]}" "${extra_link[@]}" \
        -o "$file" CMakeFiles/weakened.dir/weakened.cpp.o) || { echo "FAIL: $name does not build" >&2; failed=1; continue; }
    status=0
    # In the C locale, the function that the check gives as an example is
    # the same on every machine.
    LC_ALL=C "$source/hardening_test.sh" "$kind" "$file" "$dir/compile_commands.json" weakened \
        >"$dir/out" 2>"$dir/err" || status=$?
    said=$(grep '^FAIL: ' "$dir/err" || true)
    right "$expected" "$line" "$status" "$said" && continue
    if [ -z "$expected" ]; then
        echo "FAIL: $name: the check fails it:" >&2
    else
        echo "FAIL: $name: the check should fail it for its $expected alone${line:+, saying: $line}; it says (status $status):" >&2
    fi
    cat "$dir/out" "$dir/err" >&2
    failed=1
done
[ "$failed" -ne 0 ] || echo "the hardening check passes the protected builds and fails each weakened one for its weakness"
exit "$failed"
