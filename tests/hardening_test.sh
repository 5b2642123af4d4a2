#!/usr/bin/env bash
# Fails when a program or a shell library lacks a protection that this
# toolchain offers, naming the file and the protection. What the toolchain
# offers is asked of it here, with the compiler and the flags that built the
# file's own objects (from CMake's compile_commands.json), not taken from
# what the build concluded; what the file has is read from the file itself.
#   hardening_test.sh KIND FILE COMPILE_COMMANDS TARGETS [KIND FILE ...]...
# KIND is "program" or "library"; TARGETS, the CMake targets whose objects
# make FILE, separated by colons.
#
# Each protection, where offered, and what is read:
#   stack-protector  both kinds. The strong form (-fstack-protector-strong)
#                    guards every frame with an array or a local whose
#                    address is taken; the plain one only frames with a
#                    character array. So of the functions of the file's own
#                    (C++) code that pass a local's address to the clock
#                    (clock_gettime), and of those that read a listing into
#                    an array of records (getdents), each directly or
#                    through a wrapper, one at least must call
#                    __stack_chk_fail. Where the disassembly leaves calls
#                    unnamed (ARM's, through its PLT), only the presence of
#                    __stack_chk_fail is read.
#   fortify          both kinds, where the C library has checked forms
#                    (glibc's __USE_FORTIFY_LEVEL, with -O2 and
#                    _FORTIFY_SOURCE=2). A fortified object whose calls are
#                    all proven in bounds is the same as one that is not, so
#                    it is asked of the headers with each object's own flags:
#                    an object compiled with optimisation, or asking for
#                    fortification, must get __USE_FORTIFY_LEVEL 2 or more.
#                    Sanitizer builds are the exception: their checks are
#                    finer, and a checked form would go around them, so there
#                    it must be 0.
#   relro, now       libraries: a GNU_RELRO segment, and BIND_NOW.
#   stack-clash      libraries, read in x86 code: no function lowers the
#                    stack pointer by more than a page at once.
#   control-flow     libraries, read in x86 code: every exported function
#                    begins with endbr; where the property note is there, it
#                    names both IBT and SHSTK (the C library's start files may
#                    leave it out: Debian 12's do).
# The programs take the stack protector and fortification alone, which keep
# them within their instruction budgets.
set -euo pipefail
page=4096
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
missing() {
    echo "FAIL: $1 has no $2: $3" >&2
    failed=1
}

# The compile commands of TARGETS' objects, one a line, as words that the
# shell reads back (CMake writes them shell-quoted, then JSON-escaped). A
# precompiled header is no object: those that include it are read.
target_commands() {
    local compile_commands=$1 targets=$2
    grep -F '"command":' "$compile_commands" |
        grep -E "/(${targets//:/|})\\.dir/" | grep -vF -- '-x c++-header' |
        sed -E 's/^ *"command": "(.*)",?$/\1/; s/\\(.)/\1/g' || true
}

# The flags of a compile command: its compiler and every option but those
# that name its input, its output and a precompiled header (clang's are
# passed with -Xclang).
flags=()
command_flags() {
    local words=() i=0
    eval "words=($1)"
    flags=()
    while [ "$i" -lt "${#words[@]}" ]; do
        case ${words[i]} in
        -o | -c | -include | -x | -Xclang) i=$((i + 1)) ;;
        -Winvalid-pch | -fpch-*) ;;
        *) flags+=("${words[i]}") ;;
        esac
        i=$((i + 1))
    done
}

# Each answer of the compiler, kept: the libraries share their flags.
declare -A answers=()
# offers FLAG...: whether the compiler, with the current flags, compiles
# with FLAG... and says nothing about them.
offers() {
    local key="offers ${flags[*]} $*"
    if [ -z "${answers[$key]:-}" ]; then
        answers[$key]=no
        printf 'int probe(int x) { return x + 1; }\n' |
            "${flags[@]}" -Werror "$@" -x c++ -c -o "$work/probe.o" - >/dev/null 2>&1 && answers[$key]=yes
    fi
    [ "${answers[$key]}" = yes ]
}

# links FLAG...: whether the compiler, with the current flags and the
# build's own for linking a library (the linker that a cross build names,
# from its CMakeCache.txt beside compile_commands.json), links a shared
# library with FLAG... and says nothing about them (clang warns of a
# linker's flag given to a compile alone).
link_flags=()
links() {
    local key="links ${flags[*]} ${link_flags[*]} $*"
    if [ -z "${answers[$key]:-}" ]; then
        answers[$key]=no
        printf 'int probe(int x) { return x + 1; }\n' |
            "${flags[@]}" "${link_flags[@]}" -Werror -fPIC -shared "$@" -x c++ -o "$work/probe.so" - >/dev/null 2>&1 \
            && answers[$key]=yes
    fi
    [ "${answers[$key]}" = yes ]
}

# said: what the C library's headers make of the current flags, then of
# FLAG... after them, a word a line (fortify=N, optimised, asked, sanitized).
said=""
headers_say() {
    local key="headers ${flags[*]} $*"
    [ -n "${answers[$key]:-}" ] || answers[$key]=$(headers_read "$@" || true)
    said=${answers[$key]}
}
headers_read() {
    "${flags[@]}" "$@" -E -P -x c++ - 2>/dev/null <<'EOF'
#include <string.h>
#ifdef __USE_FORTIFY_LEVEL
fortify=__USE_FORTIFY_LEVEL
#endif
#if defined __OPTIMIZE__
optimised
#endif
#if defined _FORTIFY_SOURCE && _FORTIFY_SOURCE > 0
asked
#endif
#if defined __SANITIZE_ADDRESS__
sanitized
#elif defined __has_feature
#if __has_feature(address_sanitizer)
sanitized
#endif
#endif
read
EOF
}

# The file's code, disassembled by whichever objdump knows its architecture.
disassembly() {
    local code
    if code=$(objdump -d --no-show-raw-insn "$1" 2>/dev/null) && grep -q $'^ *[0-9a-f]*:\t' <<<"$code"; then
        echo "$code"
    else
        llvm-objdump -d --no-show-raw-insn "$1"
    fi
}

# "function callee" for each function that names callee in its code, by
# symbol name (a function's cold part counted as the function).
references() {
    awk '
        /^[0-9a-f]+ <.*>:$/ { name = $2; sub(/^</, "", name); sub(/>:$/, "", name); sub(/\.cold$/, "", name); next }
        match($0, /<[^<>+]*>$/) { callee = substr($0, RSTART + 1, RLENGTH - 2); sub(/@plt$/, "", callee)
                                  print name, callee }' <<<"$1" | sort -u
}

# The first instruction of every function, as "name mnemonic" lines.
function_entries() {
    awk '
        /^[0-9a-f]+ <.*>:$/ { name = $2; sub(/^</, "", name); sub(/>:$/, "", name); want = 1; next }
        want && /^ +[0-9a-f]+:\t/ { split($0, parts, "\t"); split(parts[2], words, " ");
                                   print name, words[1]; want = 0 }' <<<"$1"
}

# Our functions (C++ names, and main) that call a function named as PATTERN
# matches, or call one of ours that does: at -O0 a wrapper of one line
# makes the call, and its caller holds the array.
callers_of() {
    awk -v pattern="$1" '
        { from[NR] = $1; to[NR] = $2 }
        $1 ~ /^(_Z|main$)/ && $2 ~ pattern { direct[$1] = 1 }
        END { for (i = 1; i <= NR; i++)
                  if (from[i] ~ /^(_Z|main$)/ && (from[i] in direct || to[i] in direct)) print from[i] }' <<<"$2" |
        sort -u
}

check_stack_protector() {
    local name=$1 file=$2 calls guarded witnesses what pattern
    # Where calls go through a PLT that the disassembly leaves unnamed (ARM
    # in llvm-objdump), the functions cannot be told: only that the
    # protector is there at all.
    if ! grep -qE '<(__)?clock_gettime(64)?(@plt)?>$' <<<"$3"; then
        echo "$name: its disassembly names no call to the clock: only the presence of a stack protector is read"
        # Read whole first: grep -q stops reading at the first match, and nm
        # would die of the closed pipe.
        grep -q ' __stack_chk_fail' <<<"$({ nm "$file"; nm -D "$file"; } 2>/dev/null)" ||
            missing "$name" "stack protector" "it never calls __stack_chk_fail (-fstack-protector-strong)"
        return
    fi
    calls=$(references "$3")
    guarded=$(awk '$2 ~ /^__stack_chk_fail(_local)?$/ { print $1 }' <<<"$calls" | sort -u)
    for what in "the clock:^(__)?clock_gettime(64)?$" "a listing:^(__)?getdents(64)?$"; do
        pattern=${what#*:} what=${what%%:*}
        witnesses=$(callers_of "$pattern" "$calls")
        if [ -z "$witnesses" ]; then
            [ "$what" = "a listing" ] && continue
            missing "$name" "stack protector" "none of its functions reads $what, or its symbols are gone"
        elif [ -z "$(join <(echo "$witnesses") <(echo "$guarded"))" ]; then
            missing "$name" "strong stack protector" \
                "no function that reads $what into its own frame calls __stack_chk_fail (-fstack-protector-strong), such as $(c++filt <<<"$witnesses" | head -n 1)"
        fi
    done
}

check_fortify() {
    local name=$1 line state level object offered
    command_flags "$(head -n 1 <<<"$2")"
    headers_say -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
    [[ $said =~ fortify=([0-9]+) ]] && offered=${BASH_REMATCH[1]} || offered=0
    if [ "$offered" -lt 2 ]; then
        echo "$name: the C library offers no fortification here"
        return
    fi
    # Read with the shell's own tests alone: there are many objects.
    local optimised=() unoptimised=() sanitized=() unread=()
    while IFS= read -r line; do
        command_flags "$line"
        headers_say
        state=$said
        [[ $line =~ \ -o\ ([^ ]*) ]] && object=${BASH_REMATCH[1]} || object=$line
        if [[ $state != *read* ]]; then
            unread+=("$object")
            continue
        fi
        [[ $state =~ fortify=([0-9]+) ]] && level=${BASH_REMATCH[1]} || level=0
        if [[ $state == *sanitized* ]]; then
            [ "$level" -eq 0 ] || sanitized+=("$object")
        elif [ "$level" -lt 2 ]; then
            if [[ $state == *optimised* ]]; then
                optimised+=("$object")
            elif [[ $state == *asked* ]]; then
                unoptimised+=("$object")
            fi
        fi
    done <<<"$2"
    [ ${#unread[@]} -eq 0 ] || missing "$name" "fortification that can be read" \
        "${#unread[@]} of its objects' flags do not preprocess the C library's headers, such as ${unread[0]}"
    [ ${#optimised[@]} -eq 0 ] || missing "$name" "fortification" \
        "${#optimised[@]} of its objects are optimised without it (-D_FORTIFY_SOURCE=2), such as ${optimised[0]}"
    [ ${#unoptimised[@]} -eq 0 ] || missing "$name" "fortification" \
        "${#unoptimised[@]} of its objects ask for it without optimisation, where the C library gives none, such as ${unoptimised[0]}"
    [ ${#sanitized[@]} -eq 0 ] || missing "$name" "unfortified sanitized objects" \
        "${#sanitized[@]} of its objects are sanitized and fortified, whose checked forms go around the sanitizers, such as ${sanitized[0]}"
}

check_library() {
    local name=$1 file=$2 code=$3
    if links -Wl,-z,relro,-z,now; then
        grep -q GNU_RELRO <<<"$(readelf -lW "$file")" ||
            missing "$name" "RELRO" "no GNU_RELRO segment (link with -z relro)"
        grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' <<<"$(readelf -dW "$file")" ||
            missing "$name" "immediate binding" "no BIND_NOW in its dynamic section (link with -z now)"
    else
        echo "$name: the linker takes no -z relro -z now here"
    fi
    if ! grep -qE '%[er]sp' <<<"$code"; then
        echo "$name: stack clash and control-flow protection are read in x86 code alone; not checked here"
        return
    fi
    if offers -fstack-clash-protection; then
        # sub $N,%rsp (or %esp) with N over a page skips a page unprobed.
        local largest
        largest=$(sed -nE 's/.*\tsub +[$]0x([0-9a-f]+),%[er]sp$/\1/p' <<<"$code" |
            while read -r hex; do echo $(( 16#$hex )); done | sort -n | tail -n 1)
        if [ "${largest:-0}" -gt "$page" ]; then
            missing "$name" "stack clash protection" \
                "a function lowers the stack pointer by $largest bytes at once (-fstack-clash-protection)"
        elif ! grep -qE "$(printf 'sub +[$]0x%x,%%[er]sp$' "$page")" <<<"$code"; then
            echo "$name: no frame is larger than a page, so stack clash protection leaves nothing to read"
        fi
    else
        echo "$name: the compiler offers no stack clash protection here"
    fi
    if offers -fcf-protection; then
        local unmarked mark
        unmarked=$(join <(nm -D --defined-only "$file" | awk '$2 ~ /^[TW]$/ { print $3 }' | sort -u) \
                        <(function_entries "$code" | sort -u) | awk '$2 !~ /^endbr/ { print $1 }')
        if [ -n "$unmarked" ]; then
            missing "$name" "control-flow protection" \
                "$(wc -l <<<"$unmarked") exported functions do not begin with endbr, such as $(head -n 1 <<<"$unmarked") (-fcf-protection)"
        fi
        mark=$(readelf -nW "$file" | sed -n 's/.*x86 feature: *//p')
        if [ -n "$mark" ] && ! { grep -qw IBT <<<"$mark" && grep -qw SHSTK <<<"$mark"; }; then
            missing "$name" "control-flow protection" "its property note says only: $mark"
        fi
    else
        echo "$name: the compiler offers no control-flow protection here"
    fi
}

check() {
    local kind=$1 file=$2 compile_commands=$3 targets=$4 name commands code
    name="$kind $(basename "$file")"
    commands=$(target_commands "$compile_commands" "$targets")
    read -ra link_flags <<<"$(sed -n 's/^CMAKE_SHARED_LINKER_FLAGS:STRING=//p' "$(dirname "$compile_commands")/CMakeCache.txt" 2>/dev/null)"
    if [ -z "$commands" ]; then
        missing "$name" "known flags" "$compile_commands holds no command that compiled $targets"
        return
    fi
    command_flags "$(head -n 1 <<<"$commands")"
    # A compiler that cannot be run as the build ran it would offer nothing.
    headers_say
    if ! offers || [[ $said != *read* ]]; then
        missing "$name" "known flags" "its compiler does not compile with the flags of its objects: ${flags[*]}"
        return
    fi
    code=$(disassembly "$file")
    if offers -fstack-protector-strong; then
        check_stack_protector "$name" "$file" "$code"
    else
        echo "$name: the compiler offers no strong stack protector here"
    fi
    check_fortify "$name" "$commands"
    case $kind in
    library) command_flags "$(head -n 1 <<<"$commands")"; check_library "$name" "$file" "$code" ;;
    program) ;;
    *) echo "hardening_test: no kind $kind" >&2; exit 2 ;;
    esac
}

if [ $# -eq 0 ] || [ $(( $# % 4 )) -ne 0 ]; then
    echo "usage: hardening_test.sh KIND FILE COMPILE_COMMANDS TARGETS..." >&2
    exit 2
fi
checked=()
while [ $# -gt 0 ]; do
    check "$1" "$2" "$3" "$4"
    checked+=("$(basename "$2")")
    shift 4
done
if [ "$failed" -eq 0 ]; then
    echo "no protection that this toolchain offers is missing from: ${checked[*]}"
fi
exit "$failed"
