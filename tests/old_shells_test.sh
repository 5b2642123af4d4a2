#!/usr/bin/env bash
# Builds the shells of the oldest releases that the packages serve from their
# upstream sources (../shared/shells beside the checkout, or the folder that
# UTCSTAMP_SHELL_SOURCES names, each tarball checked against its SHA256SUMS
# first) and runs in each of them what concerns the builtins:
# - in each bash, the end-to-end suite's runs through the builtins
#   (builtin.*) and the builtins' own tests (Builtins.*); in each zsh, zsh.*
#   and ZshModule.* (the suite's UTCSTAMP_TEST_BASH and UTCSTAMP_TEST_ZSH
#   name the shell);
# - every symbol that the bash library needs from the shell is one that that
#   bash exports (nm -D);
# - -v takes and refuses the names of tests/printf-v-cases as that bash's
#   printf -v does;
# - the README's line for a bash with no default loadables path loads the
#   builtins from the .deb, unpacked, and each zsh loads the module through
#   the link that the .deb's postinst makes in that zsh's module directory.
# Each shell is built once, into BUILD/old-shells, and built again only when
# its tarball, the compiler or the flags change. Where there are no sources,
# it says so and exits 77 (skipped).
#   tests/old_shells_test.sh BUILD [JOBS]   (a build of the test preset; JOBS
#   tests at once, 2 by default)
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-2}
source=$(cd "$(dirname "$0")/.." && pwd)
sources=${UTCSTAMP_SHELL_SOURCES:-$source/../shared/shells}
if [ ! -f "$sources/SHA256SUMS" ]; then
    echo "SKIP: no shells' sources in $sources (UTCSTAMP_SHELL_SOURCES names another folder)"
    exit 77
fi
sources=$(cd "$sources" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$sources" && sha256sum -c --strict --quiet SHA256SUMS) \
    || fail "the shells' sources in $sources do not have the sums that its SHA256SUMS gives"
mapfile -t tarballs < <(sed 's/^[0-9a-f]\{64\}  //' "$sources/SHA256SUMS")
[ ${#tarballs[@]} -gt 0 ] || fail "$sources/SHA256SUMS lists no tarball"

# These sources predate the compilers that build them here: GCC 14 makes
# implicit declarations, implicit int and mismatched pointers errors, GCC 15
# reads C23 by default, which has no K&R definitions, and clang warns of
# them. Each flag is asked of the compiler, which keeps those it takes
# without a word.
cc=${CC:-cc}
accepted() { # accepted FLAG...: those that the compiler takes
    local flag
    for flag; do
        printf 'int main(void) { return 0; }\n' | "$cc" -Werror "$flag" -x c -o /dev/null - >/dev/null 2>&1 \
            && printf '%s ' "$flag"
    done
}
read -ra lenient <<<"$(accepted -fpermissive -Wno-implicit-function-declaration -Wno-implicit-int \
    -Wno-int-conversion -Wno-incompatible-pointer-types -Wno-return-mismatch -Wno-deprecated-non-prototype)"
# Built for a test run: a little optimisation, no debugging information,
# no warnings to read.
cflags=(-O1 -g0 -w "${lenient[@]}")
make_jobs=()
# Inside tests/run's job server, make takes its jobs from there.
grep -q -- '--jobserver-auth=' <<<" ${MAKEFLAGS:-}" || make_jobs=(-j "$(( ($(nproc) + 1) / 2 ))")

# build_shell TARBALL: builds it into $shells/NAME, unless it is built there
# from the same tarball with the same compiler and flags.
shells=$build/old-shells
build_shell() {
    local tarball=$1 name=${1%.tar.xz} dir key std
    dir=$shells/$name
    case $name in
    bash-*) std=-std=gnu89 ;;
    zsh-*) std=-std=gnu99 ;;
    *) fail "$tarball is neither bash nor zsh" ;;
    esac
    key="$(sha256sum <"$sources/$tarball") $("$cc" --version | head -n 1) ${cflags[*]} $std"
    if [ "$(cat "$dir/built" 2>/dev/null)" = "$key" ]; then
        return
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -xJf "$sources/$tarball" -C "$dir"
    mv "$dir/$name" "$dir/src"
    (
        cd "$dir/src"
        export CC=$cc CFLAGS="${cflags[*]} $std"
        case $name in
        bash-*)
            ./configure --without-bash-malloc --disable-nls
            make "${make_jobs[@]}" bash
            ;;
        zsh-*)
            # zsh's tarball holds no configure; a build without a terminal
            # cannot ask for tcsetpgrp.
            Util/preconfig
            ./configure --prefix="$dir/install" --with-tcsetpgrp --disable-gdbm --disable-pcre --disable-cap
            make config.h config.modules
            make -C Src "${make_jobs[@]}"
            make install.bin install.modules
            ;;
        esac
    ) >"$dir/build.log" 2>&1 || { tail -n 20 "$dir/build.log" >&2; fail "$name does not build (see $dir/build.log)"; }
    echo "$key" >"$dir/built"
}
for tarball in "${tarballs[@]}"; do
    build_shell "$tarball" &
done
status=0
for tarball in "${tarballs[@]}"; do
    wait -n || status=1
done
[ "$status" = 0 ] || exit 1

# The .deb of this build, unpacked, with a module directory for each of
# these zsh versions beside zsh's (each holding zsh's own modules' folder),
# and its postinst run there, as dpkg runs it in another root.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/packages/*.deb)
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
module=$(cd "$work/root" && find usr -path '*/utcstamp-zsh/utcstamp.so' | head -n 1)
[ -n "$module" ] || fail "the .deb holds no zsh module in a directory utcstamp-zsh"
zsh_modules=$work/root/${module%/utcstamp-zsh/utcstamp.so}/zsh
for tarball in "${tarballs[@]}"; do
    case $tarball in zsh-*) name=${tarball%.tar.xz} && mkdir -p "$zsh_modules/${name#zsh-}/zsh" ;; esac
done
DPKG_ROOT=$work/root sh "$work/control/postinst" configure || fail "the .deb's postinst fails"
# The README's line for a bash with no default loadables path.
line=$(grep -o 'enable -f /usr/lib/bash/utcstamp [a-z ]*[a-z]' "$source/README.md" | head -n 1)
[ -n "$line" ] || fail "the README gives no line that loads the builtins by their full path"

library=$build/lib/utcstamp
for tarball in "${tarballs[@]}"; do
    name=${tarball%.tar.xz}
    case $name in
    bash-*)
        shell=$shells/$name/src/bash
        echo "== $name"
        # Every symbol that the library needs from the shell.
        missing=$(comm -23 <(nm -D --undefined-only "$library" | awk '$1 == "U" && $2 !~ /@/ { print $2 }' | sort -u) \
            <(nm -D --defined-only "$shell" | awk '{ print $3 }' | sort -u))
        [ -z "$missing" ] || fail "$name lacks what the bash library binds: ${missing//$'\n'/ }"
        # -v as that bash's printf -v, with one difference: bash 4.4's
        # printf -v returns 0 where the assignment fails, and the builtins 1,
        # as printf does from 5.0 on.
        while IFS= read -r case; do
            case $case in '#'* | '') continue ;; esac
            setup=${case%%|*} option=${case#*|}
            builtin=$("$shell" -c "enable -f $library calstamp; $setup; calstamp $option 20; echo \"status \$?\"; declare -p h a r 2>/dev/null" 2>&1 \
                | sed 's/calstamp/NAME/g; s/[0-9]\{8\}/STAMP/g') || true
            printf=$("$shell" -c "$setup; printf $option %s 20261218; echo \"status \$?\"; declare -p h a r 2>/dev/null" 2>&1 \
                | sed 's/printf/NAME/g; s/[0-9]\{8\}/STAMP/g') || true
            if "$shell" -c '((BASH_VERSINFO[0] < 5))' && [ "${printf/STAMP/}" = "$printf" ]; then
                printf=${printf/status 0/status 1}
            fi
            [ "$builtin" = "$printf" ] \
                || fail "$name: calstamp $option after '$setup' gives"$'\n'"$builtin"$'\n'"where printf gives"$'\n'"$printf"
        done <"$source/tests/printf-v-cases"
        got=$("$shell" -c "${line//\/usr\//$work/root/usr/} && calstamp -v x 0 && echo \"\$x\"" 2>&1) || true
        [[ $got =~ ^[0-9]{8}$ ]] || fail "$name: '$line' from the unpacked .deb gives '$got'"
        UTCSTAMP_TEST_BASH=$shell ctest --test-dir "$build" -R '^(builtin|Builtins)\.' -j "$jobs" \
            --output-on-failure --no-tests=error || fail "the builtins' tests fail in $name"
        ;;
    zsh-*)
        echo "== $name"
        # The module through the link that the postinst made for this version.
        # shellcheck disable=SC2016 # expanded by that zsh
        got=$("$shells/$name/install/bin/zsh" -fc 'module_path=($1/$ZSH_VERSION) && zmodload utcstamp && calstamp -v x 0 && print -r -- $x' \
            zsh "$zsh_modules" 2>&1) || true
        [[ $got =~ ^[0-9]{8}$ ]] || fail "$name: zmodload utcstamp through the .deb's link in $zsh_modules/${name#zsh-} gives '$got'"
        UTCSTAMP_TEST_ZSH=$shells/$name/install/bin/zsh ctest --test-dir "$build" -R '^(zsh|ZshModule)\.' -j "$jobs" \
            --output-on-failure --no-tests=error || fail "the zsh module's tests fail in $name"
        ;;
    esac
done
echo "the builtins pass in ${tarballs[*]%.tar.xz}"
