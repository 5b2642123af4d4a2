#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that every program (as
# the build's programs.txt lists them), the bash builtins, the zsh module, the
# gzip-compressed manual pages, the licence and the changelog are there, that
# the programs run from it needing no library but the C library, that man
# finds the pages, and that static programs run their dynamic build under a
# preload, also where LIBEXECDIR is absolute; then that the build's uninstall
# target takes away every file that the install put there and the
# directories that it made, and under DESTDIR, only what it put there; and
# that after root's install and uninstall from a user's build, the user
# installs and uninstalls too (as root, in a build of its own, with a uid
# of no account).
# Programs built for another architecture run under EMULATOR.
#   tests/install_test.sh BUILD [VERSION] [EMULATOR]   (by default the build's own version)
set -euo pipefail
build=$1
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=${2:-$(cache_value CMAKE_PROJECT_VERSION)}
emulator=(${3:+"$3"})
source=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/real_clock.sh
source "$source/tests/real_clock.sh"
mapfile -t programs <"$build/programs.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
fail() { echo "FAIL: $*" >&2; exit 1; }
is_gzip() { [ -f "$1" ] && gzip -t "$1" 2>/dev/null; }
{ [ -f "$prefix/bin/utcstamp" ] && [ ! -L "$prefix/bin/utcstamp" ]; } || fail "utcstamp is not installed"
for p in "${programs[@]}"; do
    # A relative link, so that the tree can move as a whole.
    [ "$(readlink "$prefix/bin/$p")" = utcstamp ] || fail "$p is not a link to utcstamp"
    is_gzip "$prefix/share/man/man1/$p.1.gz" || fail "$p.1.gz is not installed, or is no gzip file"
    [ ! -e "$prefix/share/man/man1/$p.1" ] || fail "$p.1 is installed uncompressed"
    if [ "$p" != nameprobe ]; then
        out=$("${emulator[@]}" "$prefix/bin/$p" --version) || fail "$p --version failed"
        [ "$out" = "$p (utcstamp) $version" ] || fail "$p --version said '$out'"
    fi
done
is_gzip "$prefix/share/man/man7/utcstamp.7.gz" || fail "utcstamp.7.gz is not installed"
cmp "$source/LICENSE" "$prefix/share/doc/utcstamp/LICENSE" || fail "the licence is not installed"
cmp "$source/CHANGELOG.md" "$prefix/share/doc/utcstamp/CHANGELOG.md" || fail "the changelog is not installed"
if [ -e "$build/lib/utcstamp" ]; then
    [ -f "$prefix/lib/bash/utcstamp" ] || fail "the bash builtins are not installed"
    first=$(date -u +%s)
    out=$(BASH_LOADABLES_PATH=$prefix/lib/bash bash -c 'enable -f utcstamp calstamp && calstamp -v y 0 && echo "$y"') \
        || fail "the installed bash builtins do not load"
    stamp_in_window "the installed calstamp builtin of bash" "$out" "$first" "$(date -u +%s)" utc_stamp %Y%m%d \
        || fail "the installed calstamp builtin of bash said '$out': $clock_refusal"
fi
if [ -e "$build/lib/zsh/utcstamp.so" ]; then
    zsh_dir=$(cache_value UTCSTAMP_ZSH_MODULE_INSTALL_DIR)
    [ -f "$prefix/$zsh_dir/utcstamp.so" ] || fail "the zsh module is not installed in $zsh_dir"
    # Under a prefix of its own, zsh finds the module with the line that the
    # install gives, and nothing else.
    line=$(grep -x '  module_path+=(.*)' "$work/install.log") || fail "the install gives no line for zsh's module_path"
    first=$(date -u +%s)
    # shellcheck disable=SC2016 # zsh's own parameter
    out=$(zsh -fc "$line"'; zmodload utcstamp && calstamp -v y 0 && print -r -- $y') \
        || fail "the installed zsh module does not load with the install's line, $line"
    stamp_in_window "the installed calstamp builtin of zsh" "$out" "$first" "$(date -u +%s)" utc_stamp %Y%m%d \
        || fail "the installed calstamp builtin of zsh said '$out': $clock_refusal"
fi
# The completions where the shells look: bash-completion's loader finds
# utcstamp's under the prefix's share (as XDG_DATA_DIRS names /usr/local/share
# and /usr/share), and zsh's function path has share/zsh/site-functions under
# some prefix, /usr/local's for Debian's zsh.
completion=$prefix/share/bash-completion/completions/utcstamp
cmp -s "$build/completion/utcstamp" "$completion" || fail "the bash completion is not installed"
if [ -e /usr/share/bash-completion/bash_completion ]; then
    XDG_DATA_DIRS=$prefix/share bash --norc -c '. /usr/share/bash-completion/bash_completion
        __load_completion utcstamp && complete -p utcstamp' >/dev/null \
        || fail "bash-completion does not load the installed completion"
fi
cmp -s "$build/completion/_utcstamp" "$prefix/share/zsh/site-functions/_utcstamp" \
    || fail "the zsh completion is not installed"
if command -v zsh >/dev/null; then
    # shellcheck disable=SC2016 # zsh's own parameter
    zsh -fc 'print -l $fpath' | grep -qx '.*/share/zsh/site-functions' \
        || fail "zsh looks in no share/zsh/site-functions"
fi
# At run time the programs and the builtins need the C library alone (glibc's
# or musl's, and in a sanitizer build the sanitizers' own libraries). Where
# libstdc++ checks its own use (as newer GCCs have it do unoptimised), what
# reports a failed check is in libstdc++.so, so the one thing that a file
# may take from it is that.
for file in "$prefix"/bin/utcstamp "$prefix"/lib/bash/utcstamp "$prefix/${zsh_dir:-none}/utcstamp.so"; do
    [ -e "$file" ] || continue
    needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' \
        | grep -Ev '^(libc\.so\.6|libc\.so|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+)$' || true)
    if grep -Eqx 'libstdc\+\+\.so\.[0-9]+' <<<"$needed" \
            && ! nm -D --undefined-only "$file" | grep -E '@(GLIBCXX|CXXABI)_' \
                | grep -qv ' _ZSt21__glibcxx_assert_failPKciS0_S0_@'; then
        needed=$(grep -Evx 'libstdc\+\+\.so\.[0-9]+' <<<"$needed" || true)
    fi
    [ -z "$needed" ] || fail "${file##*/} needs ${needed//$'\n'/ } at run time"
done
(cd "$prefix" && "${emulator[@]}" "$prefix/bin/nameprobe" share) || fail "nameprobe found nothing in the prefix"
[ "$(TZ=Asia/Tokyo "${emulator[@]}" "$prefix/bin/epochof" 1970-01-02 00:00:00)" = 86400 ] || fail "epochof gave a wrong answer"

# What a reader gets: each compressed page is its source, byte for byte, and
# man finds and renders the pages in the prefix.
for page in "$source"/man/*.[17]; do
    name=${page##*/}
    installed=$prefix/share/man/man${name##*.}/$name.gz
    gzip -dc "$installed" | cmp -s - "$page" || fail "$installed is not $name compressed"
done
for page in "1 calstamp" "1 nameprobe" "7 utcstamp"; do
    read -r section name <<<"$page"
    where=$(MANPATH=$prefix/share/man man -w "$section" "$name") || fail "man does not find $name($section)"
    [ "$where" = "$prefix/share/man/man$section/$name.$section.gz" ] || fail "man found $name($section) at $where"
done
MANPATH=$prefix/share/man MANWIDTH=80 man 1 calstamp >"$work/calstamp.txt" 2>&1 || true
{ grep -q "^NAME$" "$work/calstamp.txt" && grep -q "print the UTC date a number of days from today$" "$work/calstamp.txt"; } \
    || fail "man does not render calstamp(1): $(head -c 300 "$work/calstamp.txt")"

# another_user: after root's install from a user's build (sudo cmake
# --install) and its uninstall, which leave root's manifest and record in
# the build, the user installs into a prefix of their own, and uninstalls
# all of it again; where the user cannot replace root's files, the install
# says so in one line, with how to clear the way. The build is one of its
# own, from a copy of the sources that the user can read (a clone's folder
# may be its owner's alone), with the least in it. The user is a uid that no
# account has; only root can be both.
another_user() {
    local generator uid copy=$work/user-source user_build=$work/user-build stage=$work/user-stage
    local user_prefix=/home/user/.local line
    if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
        echo "another user's install after root's is checked only by root, with setpriv"
        return
    fi
    uid=$(getent passwd | awk -F: '{ used[$3] } END { for (u = 60000; u in used; u++); print u }')
    as_user() { setpriv --reuid="$uid" --regid="$uid" --clear-groups env DESTDIR="$stage" "$@"; }
    generator=$(cache_value CMAKE_GENERATOR)
    # shellcheck source=tests/tree_files.sh
    source "$source/tests/tree_files.sh"
    mkdir "$copy"
    tree_files "$source" | tr '\n' '\0' | tar -C "$source" --null -T - -cf - | tar -C "$copy" -xf -
    { cmake -S "$copy" -B "$user_build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
        -DUTCSTAMP_STATIC=OFF -DUTCSTAMP_TESTS=OFF -DUTCSTAMP_BASH=OFF -DUTCSTAMP_ZSH=OFF \
        && cmake --build "$user_build"; } >"$work/user-build.log" 2>&1 \
        || { tail -20 "$work/user-build.log" >&2; fail "the user's build does not build"; }
    chmod 711 "$work"
    chown -R "$uid:$uid" "$copy" "$user_build"
    DESTDIR=$work/root-stage cmake --install "$user_build" >/dev/null || fail "root's install from the user's build fails"
    DESTDIR=$work/root-stage cmake --build "$user_build" --target uninstall >/dev/null \
        || fail "root's uninstall from the user's build fails"
    mkdir "$stage"
    chown "$uid:$uid" "$stage"
    # Where the user cannot remove root's files, one line says what to do.
    chmod a-w "$user_build"
    as_user cmake --install "$user_build" --prefix "$user_prefix" >"$work/user.log" 2>&1 \
        && { cat "$work/user.log" >&2; fail "the user's install over root's files in a build that the user cannot write succeeds"; }
    line="$user_build/install_manifest.txt, from another user's install, is in the way of this one: remove it (sudo rm $user_build/install_manifest.txt) and install again"
    grep -qxF -- "$line" "$work/user.log" || { cat "$work/user.log" >&2; fail "the user's install does not say what is in its way"; }
    [ -z "$(ls -A "$stage")" ] || fail "the user's install that is refused installs $(ls -A "$stage")"
    chmod u+w "$user_build"
    as_user cmake --install "$user_build" --prefix "$user_prefix" >"$work/user.log" 2>&1 \
        || { cat "$work/user.log" >&2; fail "the user's install after root's fails"; }
    [ -f "$stage$user_prefix/bin/utcstamp" ] || fail "the user's install after root's installs no utcstamp"
    as_user cmake --build "$user_build" --target uninstall >"$work/user.log" 2>&1 \
        || { cat "$work/user.log" >&2; fail "the user's uninstall after root's install fails"; }
    left=$(cd "$stage" && find . -mindepth 1)
    [ -z "$left" ] || fail "the user's uninstall after root's install leaves ${left//$'\n'/ }"
    chown -R 0:0 "$copy" "$user_build"
}
# A static program is out of a preload's reach, so under one it runs the
# dynamic build that the install carries, found by the relative path from
# BINDIR to LIBEXECDIR: then the tests' clock pins it to an instant that the
# real clock is far from. An absolute LIBEXECDIR (as /usr/libexec beside a
# prefix of /usr/local) gives another path, which a build of its own shows.
# A wrong path that leads back to the program would start it again for ever:
# the time limit ends that, far beyond what a run takes.
if [ "$(cache_value UTCSTAMP_STATIC)" = ON ] && [ "$(cache_value UTCSTAMP_PRELOADABLE)" = ON ] \
        && [ "$(cache_value UTCSTAMP_MUSL)" = OFF ] && [ ${#emulator[@]} -eq 0 ]; then
    "$(cache_value CMAKE_C_COMPILER)" -O2 -fPIC -shared -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 \
        -o "$work/test_clock.so" "$source/tests/test_clock.c" -ldl
    pinned() { # pinned BIN: fullstamp in BIN under the tests' clock
        UTCSTAMP_TEST_CLOCK=951868799 LD_PRELOAD=$work/test_clock.so timeout 60 "$1/fullstamp" 2>&1 || true
    }
    out=$(pinned "$prefix/bin")
    [ "$out" = 20000229235959 ] || fail "the installed static program under the tests' clock said '$out'"
    # Where this build has the zsh module, that build puts it in a short
    # relative directory of its own naming, lib/zsh, not of the form
    # LIBDIR/zsh/VERSION that the packages link into other zshs' directories.
    zsh_options=(-DUTCSTAMP_ZSH=OFF)
    [ ! -e "$build/lib/zsh/utcstamp.so" ] || zsh_options=(-DUTCSTAMP_ZSH=ON -DUTCSTAMP_ZSH_MODULE_DIR=lib/zsh)
    if ! { cmake -S "$source" -B "$work/absolute/build" -G "$(cache_value CMAKE_GENERATOR)" \
            -DCMAKE_C_COMPILER="$(cache_value CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(cache_value CMAKE_CXX_COMPILER)" \
            -DCMAKE_BUILD_TYPE="$(cache_value CMAKE_BUILD_TYPE)" -DUTCSTAMP_STATIC=ON -DUTCSTAMP_BASH=OFF "${zsh_options[@]}" \
            -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_LIBEXECDIR=/usr/libexec \
            && cmake --build "$work/absolute/build" \
            && DESTDIR=$work/absolute/root cmake --install "$work/absolute/build"; } >"$work/absolute.log" 2>&1; then
        cat "$work/absolute.log" >&2
        fail "a static build with LIBEXECDIR=/usr/libexec does not build or install"
    fi
    [ -x "$work/absolute/root/usr/libexec/utcstamp/utcstamp" ] || fail "LIBEXECDIR=/usr/libexec installs no dynamic build there"
    # The build's path to it leads out of the build tree, where nothing may go.
    outside=$(find "$work/absolute" -mindepth 1 -maxdepth 1 ! -name build ! -name root -printf '%f ')
    [ -z "$outside" ] || fail "a build with LIBEXECDIR=/usr/libexec writes beside its directory: $outside"
    out=$(pinned "$work/absolute/root/usr/local/bin")
    [ "$out" = 20000229235959 ] \
        || fail "with LIBEXECDIR=/usr/libexec, the installed static program under the tests' clock said '$out'"
    if [ -e "$build/lib/zsh/utcstamp.so" ]; then
        modules=$work/absolute/root/usr/local/lib/zsh
        [ -f "$modules/utcstamp.so" ] || fail "a build with UTCSTAMP_ZSH_MODULE_DIR=lib/zsh installs no zsh module there"
        # shellcheck disable=SC2016 # a script for zsh
        out=$(zsh -fc 'module_path=("$1") && zmodload utcstamp && epochof -v y 2040-01-01 00:00:00 && print -r -- $y' \
            zsh "$modules") || true
        [ "$out" = 2208988800 ] || fail "zsh does not load the module from lib/zsh, where UTCSTAMP_ZSH_MODULE_DIR put it ('$out')"
        # The .deb puts it there too, with no scripts to link it elsewhere.
        [ ! -e "$work/absolute/build/packaging/deb/postinst" ] \
            || fail "with UTCSTAMP_ZSH_MODULE_DIR=lib/zsh, the .deb's scripts link the module into other directories"
    fi
    another_user
fi

# The uninstall target takes away every file and link that the install put
# in place, saying each, and then each directory that the install made, once
# it is empty: over an earlier install of the build, those that the earlier
# one made too, and none that holds what something else put there.
cmake --install "$build" --prefix "$prefix" >/dev/null
printf 'another program\n' >"$prefix/share/man/man1/another.1"
cmake --build "$build" --target uninstall >"$work/uninstall.log" || fail "the uninstall target failed"
manifest=$build/install_manifest.txt
grep -qxF "$prefix/bin/utcstamp" "$manifest" || fail "$manifest does not list $prefix/bin/utcstamp"
while read -r file; do
    { [ ! -e "$file" ] && [ ! -L "$file" ]; } || fail "uninstall left $file"
    grep -qxF -- "-- Removing: $file" "$work/uninstall.log" || fail "uninstall does not say that it removes $file"
done <"$manifest"
tree() { [ ! -d "$1" ] || (cd "$1" && find . | LC_ALL=C sort); }
changes() { diff <(echo "$1") <(echo "$2") | sed -n 's/^< /-/p; s/^> /+/p' | tr '\n' ' '; }
left=$(tree "$prefix")
kept=$(printf '%s\n' . ./share ./share/man ./share/man/man1 ./share/man/man1/another.1)
[ "$left" = "$kept" ] || fail "uninstall leaves in the prefix, against what it should: $(changes "$kept" "$left")"

# Under DESTDIR, uninstall takes away what the install put there and the
# directories that it made, not those that were there already (empty ones
# too), and nothing of another install at the same prefix.
cmake --install "$build" --prefix "$prefix" >/dev/null
other=$(tree "$prefix")
stage=$work/stage
mkdir -p "$stage$prefix/bin" "$stage$prefix/share/man/man1"
staged=$(tree "$stage")
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$stage$prefix/bin/utcstamp" ] || fail "an install under DESTDIR puts no utcstamp there"
DESTDIR=$stage cmake --build "$build" --target uninstall >"$work/uninstall.log" || fail "the uninstall target failed under DESTDIR"
left=$(tree "$stage")
[ "$left" = "$staged" ] || fail "uninstall under DESTDIR leaves DESTDIR, against how it was: $(changes "$staged" "$left")"
left=$(tree "$prefix")
[ "$left" = "$other" ] || fail "uninstall under DESTDIR changes the install at $prefix: $(changes "$other" "$left")"
# Under another DESTDIR than the install's, uninstall takes no directory
# away, not even one that the install made and that is empty now.
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
rm "$stage$prefix"/share/doc/utcstamp/*
staged=$(tree "$stage")
DESTDIR=$work/elsewhere cmake --build "$build" --target uninstall >"$work/uninstall.log" \
    || fail "the uninstall target failed under a DESTDIR that the install did not use"
left=$(tree "$stage")
[ "$left" = "$staged" ] || fail "uninstall under another DESTDIR than the install's changes it: $(changes "$staged" "$left")"
echo "the install tree holds every program, page, the builtins, licence and changelog, and uninstall takes them and its directories away"
