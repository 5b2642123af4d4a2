#!/usr/bin/env bash
# Builds the packages four times from the checkout's commit as packagers
# would, configured, built and packaged as the README says, with nothing set
# by hand: twice from a fresh clone and twice from a release tarball of the
# commit (git archive, with no .git), each in a folder of its own, one of
# each pair under umask 022 and the other under 077. The two builds of a
# pair must give the same bytes, and each package must record the time that
# the README promises: SOURCE_DATE_EPOCH when it is set, else the commit's
# time in a clone and midnight UTC of the newest release's date in
# CHANGELOG.md from a tarball. The packages' SHA256SUMS must be the same
# too. Then the first build makes its packages again with a PATH that
# lacks file, which rpmbuild's own scripts would run: what else the
# builder's machine holds must not change the bytes. Fails naming the first
# package that differs and how (diffoscope shows it where it is installed);
# prints each package's checksum when all are the same.
# A tree with no .git (a release tarball unpacked) has no clone to make and
# no commit to archive: it is built twice from its own files, as a tarball.
#   tests/reproducible_test.sh [PRESET [OPTION...]]   (default: musl-release)
# OPTIONs go to cmake as the preset is configured (-DUTCSTAMP_MUSL_ARCH=...).
# REPRODUCIBLE_FROM=tarball (or clone) builds that pair alone: for another
# architecture, whose toolchain is what differs, one pair shows what two do.
# REPRODUCIBLE_KEEP=DIR makes the builds in DIR (emptied first) and keeps
# them, for checks that want a build of the commit as packagers make it:
# the one under umask 022 is DIR/KIND-022/build/PRESET.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-musl-release}
options=("${@:2}")
if [ -n "${REPRODUCIBLE_KEEP:-}" ]; then
    rm -rf "$REPRODUCIBLE_KEEP"
    mkdir -p "$REPRODUCIBLE_KEEP"
    work=$(cd "$REPRODUCIBLE_KEEP" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

read -ra kinds <<<"${REPRODUCIBLE_FROM:-clone tarball}"
for kind in "${kinds[@]}"; do
    case $kind in
    clone | tarball) ;;
    *) fail "REPRODUCIBLE_FROM names clone or tarball, not $kind" ;;
    esac
done
if [ -e "$source/.git" ]; then
    # The commit as it is now: the checkout may move on while the builds run.
    commit=$(git -C "$source" rev-parse HEAD)
    git -C "$source" archive --format=tar -o "$work/release.tar" "$commit"
    changelog=$(git -C "$source" show "$commit:CHANGELOG.md")
else
    [ "${kinds[*]}" != clone ] || fail "$source is no git checkout, which a clone is made from"
    echo "$source is no git checkout: its own files are built twice, as a release tarball's"
    kinds=(tarball)
    # The tree's files, without what the builds and the tests made in it.
    tar -C "$source" --exclude=./build -cf "$work/release.tar" .
    changelog=$(cat "$source/CHANGELOG.md")
fi
# Under a job server (tests/run's make) the builds take their jobs from it.
parallel=(--parallel "$(nproc)")
[[ " ${MAKEFLAGS:-}" != *--jobserver-auth=* ]] || parallel=()
build() { # build NAME UMASK clone|tarball: the packages land in $work/NAME/build/PRESET
    (
        umask "$2"
        if [ "$3" = clone ]; then
            git clone -q --no-checkout "$source" "$work/$1" && git -C "$work/$1" checkout -q "$commit"
        else
            mkdir "$work/$1" && tar -xf "$work/release.tar" -C "$work/$1"
        fi
        cd "$work/$1"
        cmake --preset "$preset" "${options[@]}" && cmake --build "build/$preset" "${parallel[@]}" \
            && cd "build/$preset" && cpack
    ) >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; echo "the $3 build under umask $2 failed" >"$work/$1.failed"; }
}
for kind in "${kinds[@]}"; do
    build "$kind-022" 022 "$kind" &
    build "$kind-077" 077 "$kind" &
done
wait
if ls "$work"/*.failed >/dev/null 2>&1; then
    fail "$(cat "$work"/*.failed)"
fi

newest=$(sed -n 's/^## [^ ]* (\([0-9-]*\))$/\1/p' <<<"$changelog" | head -n 1)
declare -A recorded_time=([tarball]=${SOURCE_DATE_EPOCH:-$(date -u -d "$newest" +%s)})
[ -z "${commit:-}" ] || recorded_time[clone]=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct "$commit")}
for kind in "${kinds[@]}"; do
    cd "$work/$kind-022/build/$preset"
    packages=(utcstamp_*.deb utcstamp-*.rpm utcstamp-*.tar.gz)
    for package in "${packages[@]}" SHA256SUMS; do
        [ -f "$package" ] || fail "cpack made no $package from a $kind"
        other=$work/$kind-077/build/$preset/$package
        if ! cmp -s "$package" "$other"; then
            echo "$package differs between two builds from a $kind of one commit:" >&2
            if command -v diffoscope >/dev/null; then
                diffoscope --text - "$package" "$other" 2>&1 | head -n 60 >&2 || true
            else
                cmp "$package" "$other" >&2 || true
            fi
            fail "$package is not reproducible from a $kind"
        fi
    done
    expected=${recorded_time[$kind]}
    recorded=$(rpm -qp --qf '%{BUILDTIME}' utcstamp-*.rpm)
    [ "$recorded" = "$expected" ] || fail "the .rpm from a $kind records the time $recorded, not $expected"
    stamps=$(dpkg-deb --fsys-tarfile utcstamp_*.deb | TZ=UTC tar -tv --numeric-owner --full-time | awk '{ print $4 " " $5 }' | sort -u)
    [ "$stamps" = "$(date -u -d "@$expected" '+%Y-%m-%d %H:%M:%S')" ] \
        || fail "the .deb from a $kind gives its files the times $stamps, not $expected"
    echo "from a $kind:"
    sha256sum "${packages[@]}"
done

# What else the builder's machine holds leaves the packages as they are:
# rpmbuild's own scripts after the install strip what file calls an ELF
# file, and do nothing without it. The first build makes its packages again
# with a PATH of links to everything on PATH but file.
command -v file >/dev/null || fail "file is not on PATH, which the packages are made with and without (Debian's package file)"
bin=$work/without-file-bin
mkdir "$bin"
IFS=: read -ra path_directories <<<"$PATH"
for directory in "${path_directories[@]}"; do
    # A name found earlier on PATH keeps its link.
    [ -z "$directory" ] || ln -s "$directory"/* "$bin" 2>/dev/null || true
done
rm "$bin/file"
(cd "$work/${kinds[0]}-022/build/$preset" && PATH=$bin cpack -B "$work/without-file") >"$work/without-file.log" 2>&1 \
    || { cat "$work/without-file.log" >&2; fail "cpack fails with file off PATH"; }
for package in "${packages[@]}" SHA256SUMS; do
    other=$work/without-file/$package
    [ -f "$other" ] || fail "cpack made no $package with file off PATH"
    if ! cmp -s "$work/${kinds[0]}-022/build/$preset/$package" "$other"; then
        echo "$package differs with file on PATH and off it:" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope --text - "$work/${kinds[0]}-022/build/$preset/$package" "$other" 2>&1 | head -n 60 >&2 || true
        fi
        fail "$package depends on whether file is on PATH as cpack runs"
    fi
done
of="of one commit"
[ -n "${commit:-}" ] || of="of the tree's files"
echo "two builds from each of: ${kinds[*]} ($of), under umask 022 and 077, give the same packages, with file on PATH or not"
