#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that every program and
# manual page is there and that the programs run from it; then makes the
# .tar.gz and .deb packages and checks what they hold. With CI=true and root,
# the .deb is also installed with dpkg and removed again.
set -euo pipefail
build=$1
version=$2
programs=(ordstamp calstamp isostamp fullstamp hourstamp hourtag dottag minutetag
          secondtag ordhourstamp ordtag epochfloor epochof rangeoffset nameprobe)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "$p is not installed"
    [ -f "$prefix/share/man/man1/$p.1" ] || fail "$p.1 is not installed"
    if [ "$p" != nameprobe ]; then
        out=$("$prefix/bin/$p" --version) || fail "$p --version failed"
        [ "$out" = "$p (utcstamp) $version" ] || fail "$p --version said '$out'"
    fi
done
[ -f "$prefix/share/man/man7/utcstamp.7" ] || fail "utcstamp.7 is not installed"
if [ -e "$build/lib/utcstamp" ]; then
    [ -f "$prefix/lib/bash/utcstamp" ] || fail "the bash builtins are not installed"
    out=$(BASH_LOADABLES_PATH=$prefix/lib/bash bash -c 'enable -f utcstamp calstamp && calstamp -v y 0 && echo "$y"') \
        || fail "the installed bash builtins do not load"
    [ "$out" = "$("$prefix/bin/calstamp" 0)" ] || fail "the installed calstamp builtin said '$out'"
fi
(cd "$prefix" && "$prefix/bin/nameprobe" share) || fail "nameprobe found nothing in the prefix"
[ "$(TZ=Asia/Tokyo "$prefix/bin/epochof" 1970-01-02 00:00:00)" = 86400 ] || fail "epochof gave a wrong answer"
mandoc -T lint -W warning "$prefix"/share/man/man1/*.1 "$prefix/share/man/man7/utcstamp.7" \
    || fail "the installed manual pages do not pass mandoc's lint"

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >/dev/null
tarball=$(ls "$work"/packages/utcstamp-*.tar.gz)
deb=$(ls "$work"/packages/utcstamp_*.deb)
tar -tzf "$tarball" >"$work/tar.list"
dpkg-deb -c "$deb" >"$work/deb.list"
for p in "${programs[@]}"; do
    grep -q "/bin/$p\$" "$work/tar.list" || fail "$p is missing from the .tar.gz"
    grep -q "/usr/bin/$p\$" "$work/deb.list" || fail "$p is missing from the .deb"
    grep -q "/usr/share/man/man1/$p.1" "$work/deb.list" || fail "$p.1 is missing from the .deb"
done
grep -q "/usr/share/man/man7/utcstamp.7" "$work/deb.list" || fail "utcstamp.7 is missing from the .deb"
if [ -e "$build/lib/utcstamp" ]; then
    grep -q "/usr/lib/bash/utcstamp\$" "$work/deb.list" || fail "the bash builtins are missing from the .deb"
    grep -q "/lib/bash/utcstamp\$" "$work/tar.list" || fail "the bash builtins are missing from the .tar.gz"
fi

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    dpkg -i "$deb" >/dev/null
    [ "$(/usr/bin/calstamp --version)" = "calstamp (utcstamp) $version" ] || fail "the installed package does not run"
    if [ -e "$build/lib/utcstamp" ]; then
        [ "$(bash -c 'enable -f utcstamp calstamp && calstamp -v y 0 && echo "$y"')" = "$(/usr/bin/calstamp)" ] \
            || fail "bash does not find the installed builtins on its default path"
    fi
    dpkg -r utcstamp >/dev/null
    [ ! -e /usr/bin/calstamp ] || fail "dpkg -r left /usr/bin/calstamp behind"
    echo "the .deb installed and removed cleanly"
fi
echo "install tree and packages hold every program and page"
