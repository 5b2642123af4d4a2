#!/usr/bin/env bash
# Builds the packages twice from the checkout's commit as a packager would:
# each from a fresh clone in a folder of its own, one under umask 022 and
# one under 077, configured, built and packaged as the README says, with
# nothing set by hand. Fails naming the first package that differs and how
# (diffoscope shows it where it is installed); prints each package's
# checksum when all are the same.
#   tests/reproducible_test.sh [PRESET]     (default: musl-release)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-musl-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build() { # build NAME UMASK: the packages land in $work/NAME/build/PRESET
    (
        umask "$2"
        git clone -q "$source" "$work/$1"
        cd "$work/$1"
        cmake --preset "$preset" >"$work/$1.log" 2>&1 \
            && cmake --build --preset "$preset" >>"$work/$1.log" 2>&1 \
            && cd "build/$preset" && cpack >>"$work/$1.log" 2>&1
    ) || { cat "$work/$1.log" >&2; fail "the build under umask $2 failed"; }
}
build first 022
build second 077

cd "$work/first/build/$preset"
packages=(utcstamp_*.deb utcstamp-*.rpm utcstamp-*.tar.gz)
for package in "${packages[@]}"; do
    [ -f "$package" ] || fail "cpack made no $package"
    other=$work/second/build/$preset/$package
    if ! cmp -s "$package" "$other"; then
        echo "$package differs between two builds of one commit:" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope --text - "$package" "$other" 2>&1 | head -n 60 >&2 || true
        else
            cmp "$package" "$other" >&2 || true
        fi
        fail "$package is not reproducible"
    fi
done
sha256sum "${packages[@]}"
echo "two builds of one commit, under umask 022 and 077, give the same packages"
