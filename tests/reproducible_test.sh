#!/usr/bin/env bash
# Builds the packages from the checkout's commit as packagers would,
# configured, built and packaged as the README says, with nothing set by
# hand, from a fresh clone and from a release tarball of the commit (git
# archive, with no .git), and has reprotest build each again from a copy of
# its own while it varies what the packages must not depend on: the build's
# folder, the time (faketime), the umask, the locale, TZ, HOME, the
# environment, PATH, the number of CPUs, the kernel's name for itself,
# ASLR, the host and domain names and, with disorderfs, the order in which
# a directory lists its files. The two builds of each must give the same
# bytes, and each package must record the time that the README promises:
# SOURCE_DATE_EPOCH when it is set, else the commit's time in a clone and
# midnight UTC of the newest release's date in CHANGELOG.md from a tarball.
# The packages' SHA256SUMS must be the same too. Then the first build makes
# its packages again with a PATH that lacks file, which rpmbuild's own
# scripts would run: what else the builder's machine holds must not change
# the bytes. Fails naming the first package that differs and how
# (diffoscope's report, as reprotest gives it); prints each package's
# checksum when all are the same.
# A tree with no .git (a release tarball unpacked) has no clone to make and
# no commit to archive: it is built twice from its own files, as a tarball.
#   tests/reproducible_test.sh [PRESET [OPTION...]]   (default: musl-release)
# OPTIONs go to cmake as the preset is configured (-DUTCSTAMP_MUSL_ARCH=...).
# REPRODUCIBLE_FROM=tarball (or clone) builds that pair alone: for another
# architecture, whose toolchain is what differs, one pair shows what two do.
# REPRODUCIBLE_KEEP=DIR makes the builds in DIR (emptied first) and keeps
# them, for checks that want a build of the commit as packagers make it:
# the first of each pair, made under umask 022, is DIR/KIND-022/build/PRESET.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-musl-release}
options=("${@:2}")
if [ -n "${REPRODUCIBLE_KEEP:-}" ]; then
    rm -rf "$REPRODUCIBLE_KEEP"
    mkdir -p "$REPRODUCIBLE_KEEP"
    work=$(cd "$REPRODUCIBLE_KEEP" && pwd)
    removed=""
else
    work=$(mktemp -d)
    removed=$work
fi
# reprotest mounts disorderfs over its build and unmounts it when the build
# ends; a run stopped in between leaves the mount, which is taken away here,
# before anything under it is removed.
cleanup() {
    local mount
    findmnt -rn -o TARGET | { grep -F "$work/" || true; } | sort -r | while read -r mount; do
        fusermount -u "$mount" || umount "$mount" || true
    done
    [ -z "$removed" ] || rm -rf "$removed"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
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
unpack() { # unpack DIR clone|tarball: the commit's files in DIR, as a clone or from the tarball
    if [ "$2" = clone ]; then
        git clone -q --no-checkout "$source" "$1" && git -C "$1" checkout -q "$commit"
    else
        mkdir "$1" && tar -xf "$work/release.tar" -C "$1"
    fi
}
build() { # build NAME UMASK clone|tarball: the packages land in $work/NAME/build/PRESET
    (
        umask "$2"
        unpack "$work/$1" "$3"
        cd "$work/$1"
        cmake --preset "$preset" "${options[@]}" && cmake --build "build/$preset" "${parallel[@]}" \
            && cd "build/$preset" && cpack
    ) >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; echo "the $3 build under umask $2 failed" >"$work/$1.failed"; }
}
for kind in "${kinds[@]}"; do
    build "$kind-022" 022 "$kind" &
done
wait
if ls "$work"/*.failed >/dev/null 2>&1; then
    fail "$(cat "$work"/*.failed)"
fi

# The second build of each is reprotest's, from a copy of the same files,
# with every variation that it can make here as root, against the first.
# reprotest runs its builds outside the job server, which cannot reach
# them: the build takes as many jobs as reprotest lets it have CPUs.
# Another user and group would need an account and sudo, and cpack records
# root as every file's owner whoever builds: that variation is left out.
variations=(--vary=-user_group)
# reprotest's umask, 0002, takes no bit from the 0755 that CMake gives the
# directories it makes, so the build would not show packages that take
# their directories' modes from the umask: its build runs under 077.
variations+=(--vary=-umask)
# reprotest's HOME, /nonexistent/second-build, is made by the tools that
# write there (rpmbuild's database) when the build runs as root, which would
# leave it on this machine: the build gets a HOME of the test's own instead.
variations+=(--vary=-home)
# Without sudo, reprotest gives its build other host and domain names in a
# user namespace, which a chroot (tests/on-debian's systems) cannot make.
if ! unshare -r --uts true 2>/dev/null; then
    echo "no user namespace can be made here (in a chroot, or as the kernel is set): the host and domain names are not varied"
    variations+=(--vary=-domain_host)
fi
# disorderfs needs FUSE, which it is tried on.
probe=$work/disorderfs-probe
if command -v disorderfs >/dev/null && mkdir -p "$probe/files" "$probe/mount" \
        && disorderfs -q "$probe/files" "$probe/mount" >/dev/null 2>&1; then
    fusermount -u "$probe/mount"
else
    echo "disorderfs cannot mount here (it, FUSE or /dev/fuse is missing): the order of a directory's files is not varied"
    variations+=(--vary=-fileordering)
fi
# The locale that reprotest varies to is made in a folder of the test's own
# (LOCPATH), so that it is there to be used and nothing is added to /usr.
locales=$work/locales
mkdir -p "$locales"
localedef -i et_EE -f UTF-8 "$locales/et_EE.UTF-8" >"$work/localedef.log" 2>&1 \
    || { cat "$work/localedef.log" >&2; fail "localedef cannot make et_EE.UTF-8, the locale that reprotest varies to (Debian's package locales)"; }
variations+=(--vary=locales.locale=et_EE.UTF-8)
printf -v configure '%q ' cmake --preset "$preset" "${options[@]}"
# shellcheck disable=SC2016 # $(nproc) is expanded as the build starts, under reprotest's CPUs
printf -v command 'unset MAKEFLAGS MFLAGS MAKELEVEL; umask 077; %s&& cmake --build %q --parallel "$(nproc)" && cd %q && cpack' \
    "$configure" "build/$preset" "build/$preset"
artifacts="build/$preset/utcstamp_* build/$preset/utcstamp-* build/$preset/SHA256SUMS"
vary() { # vary clone|tarball: reprotest's build of it, against the first build's packages
    local kind=$1
    (
        unpack "$work/$kind-source" "$kind"
        # reprotest compares its build with a folder that holds the packages
        # where its own copy of the files would.
        mkdir -p "$work/$kind-control/source-root/build/$preset"
        cd "$work/$kind-022"
        # shellcheck disable=SC2086 # the patterns are expanded here
        cp -l $artifacts "$work/$kind-control/source-root/build/$preset"
        mkdir "$work/$kind-reprotest" "$work/$kind-home"
        TMPDIR=$work/$kind-reprotest LOCPATH=$locales reprotest --verbosity=1 "${variations[@]}" \
            --control-build "$work/$kind-control" --store-dir "$work/$kind-store" \
            -s "$work/$kind-source" "export HOME=$(printf %q "$work/$kind-home"); $command" "$artifacts"
    ) >"$work/$kind-vary.log" 2>&1 || echo "$kind" >"$work/$kind-vary.failed"
}
for kind in "${kinds[@]}"; do
    vary "$kind" &
done
wait
for kind in "${kinds[@]}"; do
    [ -e "$work/$kind-vary.failed" ] || continue
    cd "$work/$kind-022"
    varied=$work/$kind-store/experiment-1/source-root
    if ! [ -d "$varied" ]; then
        tail -n 60 "$work/$kind-vary.log" >&2
        fail "reprotest's build from a $kind failed (above)"
    fi
    differing=""
    # shellcheck disable=SC2086 # the patterns are expanded here
    for package in $artifacts; do
        cmp -s "$package" "$varied/$package" || { differing=$package; break; }
    done
    if [ -z "$differing" ]; then
        tail -n 60 "$work/$kind-vary.log" >&2
        fail "reprotest failed on the builds from a $kind, which give the same packages (above)"
    fi
    package=$differing
    echo "${package#"build/$preset/"} differs between two builds from a $kind of one commit:" >&2
    grep 'variation' "$work/$kind-vary.log" >&2 || true
    # diffoscope's report, from where it reaches that package.
    report=$work/$kind-store/experiment-1.diffoscope.out
    start=$(grep -n -F -- "--- $work/$kind-control/source-root/$package" "$report" | head -n 1 | cut -d: -f1) || true
    tail -n +"${start:-1}" "$report" | head -n 60 >&2 || true
    fail "${package#"build/$preset/"} is not reproducible from a $kind"
done
# What reprotest varied (vary) and what it could not (FIX), as it says.
grep -o 'build "experiment-1": .*' "$work/${kinds[0]}-vary.log" | head -n 1

newest=$(sed -n 's/^## [^ ]* (\([0-9-]*\))$/\1/p' <<<"$changelog" | head -n 1)
declare -A recorded_time=([tarball]=${SOURCE_DATE_EPOCH:-$(date -u -d "$newest" +%s)})
[ -z "${commit:-}" ] || recorded_time[clone]=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct "$commit")}
for kind in "${kinds[@]}"; do
    cd "$work/$kind-022/build/$preset"
    packages=(utcstamp_*.deb utcstamp-*.rpm utcstamp-*.tar.gz)
    for package in "${packages[@]}" SHA256SUMS; do
        [ -f "$package" ] || fail "cpack made no $package from a $kind"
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
echo "two builds from each of: ${kinds[*]} ($of), the second varied by reprotest, give the same packages, with file on PATH or not"
