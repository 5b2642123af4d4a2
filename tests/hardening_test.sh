#!/usr/bin/env bash
# Fails when a shell library lacks a protection that its build gives it,
# naming the library and the protection. The libraries run inside the user's
# shell, so they are built as distributions build their packages.
#   hardening_test.sh "PROTECTION..." COMPILE_COMMANDS TARGET=LIBRARY...
#
# What each protection leaves in a library, and so what is read:
#   relro            a GNU_RELRO segment (readelf -l)
#   now              BIND_NOW in the dynamic section (readelf -d)
#   stack-protector  __stack_chk_fail among the undefined symbols (nm -D): the
#                    strong form cannot be told from the plain one this way
#   stack-clash      in x86 code, no function lowers the stack pointer by more
#                    than a page at once; nameprobe's frame, whose listing is
#                    larger than a page where it reads with getdents, is taken
#                    a page at a time, each touched (where it reads with
#                    readdir, no frame is that large, and the test says so)
#   control-flow     in x86 code, every function that the library exports
#                    begins with endbr (the branch targets); the shadow stack
#                    leaves no code, only the mark that the linker gives a
#                    library whose every object has it, which the C library's
#                    start files may not (Debian 12's do not): where the mark
#                    is, it must name both
#   fortify          read from COMPILE_COMMANDS (CMake's compile_commands.json):
#                    every object of the library was compiled with
#                    _FORTIFY_SOURCE=2 or more. The objects cannot show it:
#                    the compiler proves every call that the C library would
#                    check to be in bounds, so a fortified object is the same
#                    as an unfortified one until a call with a size known only
#                    at run time appears, which then calls its checked form.
set -euo pipefail
read -r -a protections <<<"$1"
compile_commands=$2
shift 2
page=4096

failed=0
missing() {
    echo "FAIL: $1 has no $2: $3" >&2
    failed=1
}

# The first instruction of every function, as "name mnemonic" lines.
function_entries() {
    objdump -d --no-show-raw-insn "$1" | awk '
        /^[0-9a-f]+ <.*>:$/ { name = $2; sub(/^</, "", name); sub(/>:$/, "", name); want = 1; next }
        want && /^ +[0-9a-f]+:\t/ { split($0, parts, "\t"); split(parts[2], words, " ");
                                   print name, words[1]; want = 0 }'
}

check() {
    local target=$1 library=$2 name protection
    name=$(basename "$library")
    local code
    code=$(objdump -d --no-show-raw-insn "$library")
    local x86=0
    grep -qE '%[er]sp' <<<"$code" && x86=1
    for protection in "${protections[@]}"; do
        case $protection in
        relro)
            readelf -lW "$library" | grep -q GNU_RELRO ||
                missing "$name" "RELRO" "no GNU_RELRO segment (link with -z relro)" ;;
        now)
            readelf -dW "$library" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' ||
                missing "$name" "immediate binding" "no BIND_NOW in its dynamic section (link with -z now)" ;;
        stack-protector)
            nm -D --undefined-only "$library" | grep -q '__stack_chk_fail' ||
                missing "$name" "stack protector" "it never calls __stack_chk_fail (-fstack-protector-strong)" ;;
        stack-clash)
            if [ "$x86" -eq 0 ]; then
                echo "$name: stack clash probes are read in x86 code alone; not checked here"
                continue
            fi
            # sub $N,%rsp (or %esp) with N over a page skips a page unprobed.
            local largest
            largest=$(sed -nE 's/.*\tsub +[$]0x([0-9a-f]+),%[er]sp$/\1/p' <<<"$code" |
                while read -r hex; do echo $(( 16#$hex )); done | sort -n | tail -n 1)
            if [ "${largest:-0}" -gt "$page" ]; then
                missing "$name" "stack clash protection" \
                    "a function lowers the stack pointer by $largest bytes at once (-fstack-clash-protection)"
            elif ! grep -qE "$(printf 'sub +[$]0x%x,%%[er]sp$' "$page")" <<<"$code"; then
                echo "$name: no frame is larger than a page, so stack clash protection leaves nothing to read"
            fi ;;
        control-flow)
            if [ "$x86" -eq 0 ]; then
                echo "$name: branch targets are read in x86 code alone; not checked here"
                continue
            fi
            local unmarked
            unmarked=$(join <(nm -D --defined-only "$library" | awk '$2 ~ /^[TW]$/ { print $3 }' | sort -u) \
                            <(function_entries "$library" | sort -u) | awk '$2 !~ /^endbr/ { print $1 }')
            if [ -n "$unmarked" ]; then
                missing "$name" "control-flow protection" \
                    "$(wc -l <<<"$unmarked") exported functions do not begin with endbr, such as $(head -n 1 <<<"$unmarked") (-fcf-protection)"
            fi
            local mark
            mark=$(readelf -nW "$library" | sed -n 's/.*x86 feature: *//p')
            if [ -n "$mark" ] && ! { grep -qw IBT <<<"$mark" && grep -qw SHSTK <<<"$mark"; }; then
                missing "$name" "control-flow protection" "its property note says only: $mark"
            fi ;;
        fortify)
            local commands unfortified
            # Its own sources, and the programs' sources that both shells' libraries share.
            commands=$(grep -F "\"command\":" "$compile_commands" | grep -E "/($target|shell_commands)\.dir/" || true)
            if [ -z "$commands" ]; then
                missing "$name" "fortification" "$compile_commands holds no command that compiled it"
                continue
            fi
            # The last word about _FORTIFY_SOURCE on each command line wins.
            unfortified=$(while read -r line; do
                    last=$(grep -oE -- '-[DU] ?_FORTIFY_SOURCE(=[0-9]+)?' <<<"$line" | tail -n 1 | tr -d ' ')
                    case $last in -D_FORTIFY_SOURCE=[2-9]) ;; *) echo "$line" ;; esac
                done <<<"$commands")
            if [ -n "$unfortified" ]; then
                missing "$name" "fortification" \
                    "$(wc -l <<<"$unfortified") of its objects are compiled without _FORTIFY_SOURCE=2, such as $(sed -nE '1s/.* -c ([^ "]*).*/\1/p' <<<"$unfortified")"
            fi ;;
        "") ;;
        *)
            echo "hardening_test: no way to read $protection" >&2
            exit 2 ;;
        esac
    done
}

for entry in "$@"; do
    check "${entry%%=*}" "${entry#*=}"
done
if [ "$failed" -eq 0 ]; then
    echo "no library lacks any of: ${protections[*]}"
fi
exit "$failed"
