#!/usr/bin/env bash
# Makes the .deb, the .rpm and the .tar.gz from a build in one cpack run and
# checks them as their users would:
# - lintian finds no error and no warning in the .deb, and rpmlint no error in
#   the .rpm (with packaging/rpmlint.toml);
# - each holds exactly the files that cmake --install puts in place for it;
# - each carries the licence and the changelog in its own form;
# - from a musl build, each carries its static musl program, which keeps the
#   .deb small;
# - the .rpm and the .deb install into scratch roots and run from there.
#   tests/packages_test.sh BUILD [VERSION]   (by default the build's own)
# A musl build's program for another architecture runs under the emulator
# that the build found, and its .deb is installed only on its own machines.
set -euo pipefail
build=$1
version=${2:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")}
read -ra emulator <<<"$(sed -n 's/^UTCSTAMP_MUSL_EMULATOR:INTERNAL=//p' "$build/CMakeCache.txt")"
source=$(cd "$(dirname "$0")/.." && pwd)
for tool in lintian rpmbuild rpmlint; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# rpm enters the scratch root that it installs the .rpm into (chroot), which
# only root may do.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the packages' checks need root, to install the .rpm into a root of their own"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
show_fail() { # show_fail FILE MESSAGE: fails with FILE's text
    cat "$1" >&2
    fail "$2"
}
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || show_fail "$work/cpack.log" "cpack failed"
deb=$(ls "$work"/packages/utcstamp_"$version"_*.deb)
rpm=$(ls "$work"/packages/utcstamp-"$version"-1.*.rpm)
# The .tar.gz is named after the machine as the .rpm is.
machine=$(rpm -qp --qf '%{ARCH}' "$rpm")
tarball=$work/packages/utcstamp-$version-Linux-$machine.tar.gz
[ -f "$tarball" ] || fail "cpack names the .tar.gz $(cd "$work/packages" && ls ./*.tar.gz), not after the machine, $machine, as the .rpm"
# SHA256SUMS beside the packages lists the three, by name alone, and
# sha256sum checks them there.
sha256sums() { # sha256sums DIR PACKAGE...: fails unless DIR/SHA256SUMS lists the PACKAGEs alone, with their sums
    local listed
    [ -f "$1/SHA256SUMS" ] || fail "cpack writes no SHA256SUMS beside the packages in $1"
    listed=$(sed 's/^[0-9a-f]\{64\}  //' "$1/SHA256SUMS" | LC_ALL=C sort)
    [ "$listed" = "$(printf '%s\n' "${@:2}" | sed 's|.*/||' | LC_ALL=C sort)" ] \
        || fail "$1/SHA256SUMS lists ${listed//$'\n'/ }, not the packages that cpack made there"
    (cd "$1" && sha256sum -c --strict --quiet SHA256SUMS) || fail "the packages do not have the sums that $1/SHA256SUMS gives"
}
sha256sums "$work/packages" "$deb" "$rpm" "$tarball"

# The ecosystems' own checkers. lintian reads the overrides that the .deb
# itself carries; an override that no longer matches is a warning. It
# leaves files of its own in TMPDIR (mldbm-elf-*), which go with the
# test's folder.
mkdir "$work/lintian-tmp"
TMPDIR=$work/lintian-tmp lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
    || show_fail "$work/lintian.log" "lintian finds errors or warnings in the .deb"
if grep -E "^[EW]: " "$work/lintian.log" >&2; then
    fail "lintian finds errors or warnings in the .deb"
fi
rpmlint -c "$source/packaging/rpmlint.toml" "$rpm" >"$work/rpmlint.log" 2>&1 \
    || show_fail "$work/rpmlint.log" "rpmlint finds errors in the .rpm"
grep -q " 0 errors, 0 warnings," "$work/rpmlint.log" \
    || show_fail "$work/rpmlint.log" "rpmlint finds errors or warnings in the .rpm"
# lintian's own notes (running as root, say) are no findings about the .deb.
echo "lintian: $(grep -c "^[A-Z]: " "$work/lintian.log") findings in ${deb##*/}; rpmlint on ${rpm##*/}: $(tail -n 1 "$work/rpmlint.log")"

# The .deb's fields as a reader sees them: the description as written, with
# no XML entity in it, and the size that its files take (in whole KiB a
# regular file, as Debian counts; a link next to nothing).
dpkg-deb -I "$deb" >"$work/info"
if grep -E '&[a-z]+;|&#[0-9]+;' "$work/info" >&2; then
    fail "the .deb's fields hold XML entities"
fi
size=$(sed -n 's/^ Installed-Size: //p' "$work/info")
files_kib=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { kib += int(($3 + 1023) / 1024) } END { print kib }')
[ "$size" = "$files_kib" ] || fail "the .deb says it installs $size KiB, but its files take $files_kib KiB"
# The shells that the packages break (the .rpm: conflicts with), as
# packaging/oldest-shells names them now, for each shell whose builtins they
# carry: the list is among the files whose change configures the build again.
oldest_shells=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")/packaging/oldest-shells
breaks=() conflicts=()
while read -r shell oldest; do
    case $shell in
    bash) [ -e "$build/lib/utcstamp" ] || continue ;;
    zsh) [ -e "$build/lib/zsh/utcstamp.so" ] || continue ;;
    *) continue ;;
    esac
    breaks+=("$shell (<< $oldest)") conflicts+=("$shell < $oldest")
done <"$oldest_shells"
joined=$(printf '%s, ' "${breaks[@]}")
[ "$(dpkg-deb -f "$deb" Breaks)" = "${joined%, }" ] \
    || fail "the .deb breaks $(dpkg-deb -f "$deb" Breaks), not what packaging/oldest-shells names"
[ "$(rpm -qp --conflicts "$rpm")" = "$(printf '%s\n' "${conflicts[@]}")" ] \
    || fail "the .rpm conflicts with $(rpm -qp --conflicts "$rpm" | paste -sd,), not what packaging/oldest-shells names"
if [ -e "$build/CMakeFiles/Makefile.cmake" ]; then
    configure_depends=$build/CMakeFiles/Makefile.cmake
else
    configure_depends=$build/build.ninja
fi
grep -qF "$oldest_shells" "$configure_depends" \
    || fail "a change to packaging/oldest-shells does not configure the build again ($configure_depends)"
# One program, and a relative link to it for each program's name (as the
# build's programs.txt lists them), and no other link.
links=$(dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/usr\/bin\// && $7 == "->" { print $6 " " $8 }')
linked=$(sed 's|^\./usr/bin/||; s| .*||' <<<"$links" | LC_ALL=C sort)
[ "$linked" = "$(LC_ALL=C sort "$build/programs.txt")" ] \
    || fail "the .deb's links in /usr/bin are ${linked//$'\n'/ }, not the programs of $build/programs.txt"
if grep -v ' utcstamp$' <<<"$links" >&2; then
    fail "a link in the .deb's /usr/bin leads elsewhere than to utcstamp"
fi
# Manual pages read at 80 columns, as man is most often read, with no
# warning from man-db or from mandoc.
for page in "$source"/man/*.[17]; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about ${page##*/} at 80 columns: $warnings"
done
mandoc -T lint -W warning "$source"/man/*.[17] || fail "mandoc warns about the manual pages"

# Each package against what cmake --install puts under /usr for its
# components: the same files, by name.
installed() { # installed COMPONENT...
    local root=$work/install-${*// /-}
    for component in programs "$@"; do
        cmake --install "$build" --prefix "$root/usr" --component "$component" >/dev/null
    done
    (cd "$root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort)
}
same_files() { # same_files PACKAGE-NAME LISTING EXPECTED
    diff -u "$3" "$2" >"$work/diff" || show_fail "$work/diff" "the $1 does not hold what cmake --install puts in place"
}
# The .deb keeps the zsh module in a directory of its own, which its scripts
# link into zsh's, where it can tell that directory.
deb_components=(bash deb)
[ -e "$build/packaging/deb/postinst" ] || deb_components+=(zsh)
installed "${deb_components[@]}" >"$work/deb.expected"
installed rpm zsh_completion >"$work/rpm.expected"
installed bash zsh docs zsh_completion >"$work/tar.expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\.||' | LC_ALL=C sort >"$work/deb.files"
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | awk '$1 !~ /^d/ { print $2 }' \
    | LC_ALL=C sort >"$work/rpm.files"
tar -tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*||' | LC_ALL=C sort >"$work/tar.files"
same_files .deb "$work/deb.files" "$work/deb.expected"
same_files .rpm "$work/rpm.files" "$work/rpm.expected"
same_files .tar.gz "$work/tar.files" "$work/tar.expected"
# What cpack makes is decided when it runs, whatever the machine had when
# the build was configured. Programs are found on PATH, here through a
# directory of links to all there is on this PATH, with rpm and rpmbuild
# taken away in turn; configure looks in the system's directories too, so
# they are ignored there.
bin=$work/bin
mkdir "$bin"
IFS=: read -ra path_directories <<<"$PATH"
for directory in "${path_directories[@]}"; do
    # A name found earlier on PATH keeps its link.
    [ -z "$directory" ] || ln -s "$directory"/* "$bin" 2>/dev/null || true
done
for tool in rpm rpmbuild; do
    [ -x "$bin/$tool" ] || fail "$tool is not on PATH"
done
# The same source configured where rpm and rpmbuild are found and where they
# are not gives the same build files, and so the same packages.
if [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ]; then
    ignored=$(printf '%s;' "${path_directories[@]}" /bin /sbin /usr/bin /usr/sbin /usr/local/bin /usr/local/sbin)
    configure() { # configure COPY: configures the build's source, its files kept in COPY
        rm -rf "$work/configured"
        PATH=$bin cmake -S "$(cache_value CMAKE_HOME_DIRECTORY)" -B "$work/configured" \
            -DCMAKE_SYSTEM_IGNORE_PATH="${ignored%;}" -DUTCSTAMP_MUSL="$(cache_value UTCSTAMP_MUSL)" \
            >"$work/configure.log" 2>&1 || show_fail "$work/configure.log" "the build does not configure with PATH=$bin"
        # What configure found, and how, is in the cache and CMakeFiles alone.
        rm -rf "$work/configured/CMakeCache.txt" "$work/configured/CMakeFiles"
        mv "$work/configured" "$1"
    }
    configure "$work/with-rpm"
    rm "$bin/rpm" "$bin/rpmbuild"
    configure "$work/without-rpm"
    diff -ru "$work/with-rpm" "$work/without-rpm" >"$work/diff" \
        || show_fail "$work/diff" "the build's files depend on whether rpm was found when it was configured"
else
    rm "$bin/rpm" "$bin/rpmbuild"
fi
# Where rpmbuild is not on PATH, cpack makes the .deb and the .tar.gz all the
# same, with the same bytes, and says so in one line. It does so in a
# directory that holds an earlier run's packages and SHA256SUMS, which
# gives each a sum that it no longer has and names the .rpm: the new
# SHA256SUMS lists what this run made, each once, with its sum now.
mkdir "$work/without"
cp "$deb" "$tarball" "$work/without"
sed 's/^[0-9a-f]\{64\}/'"$(printf '0%.0s' {1..64})"'/' "$work/packages/SHA256SUMS" >"$work/without/SHA256SUMS"
PATH=$bin cpack --config "$build/CPackConfig.cmake" -B "$work/without" >"$work/without.log" 2>&1 \
    || show_fail "$work/without.log" "cpack fails where rpmbuild is not on PATH"
said=$(grep -v '^CPack: ' "$work/without.log" || true)
[ "$said" = "cpack: skipping the .rpm: rpmbuild is not on PATH (Debian's package rpm has it)" ] \
    || show_fail "$work/without.log" "cpack does not say in one line that it skips the .rpm where rpmbuild is not on PATH"
made=$(find "$work/without" -maxdepth 1 -name 'utcstamp*' -printf '%f\n' | LC_ALL=C sort)
[ "$made" = "$(printf '%s\n' "${deb##*/}" "${tarball##*/}" | LC_ALL=C sort)" ] \
    || fail "where rpmbuild is not on PATH, cpack makes ${made//$'\n'/ }, not the .deb and the .tar.gz"
for package in "$deb" "$tarball"; do
    cmp -s "$package" "$work/without/${package##*/}" || fail "${package##*/} differs where rpmbuild is not on PATH"
done
sha256sums "$work/without" "$deb" "$tarball"
grep -q "^/usr/bin/calstamp$" "$work/deb.files" || fail "the .deb holds no programs"
grep -q "^/usr/share/man/man1/calstamp.1.gz$" "$work/rpm.files" || fail "the .rpm holds no manual pages"
if [ -e "$build/lib/utcstamp" ]; then
    grep -q "^/usr/lib/bash/utcstamp$" "$work/deb.files" || fail "the .deb holds no bash builtins"
fi
# A bash with no default loadables path (4.4 to 5.1) hands enable -f
# utcstamp to dlopen, which searches the library directories: nothing there
# may be named utcstamp (a directory of that name is an error, "Is a
# directory", where bash would say that it finds no such file).
for files in "$work/deb.files" "$work/rpm.files"; do
    found=$(grep -E '^(/usr)?/lib(32|64|x32)?(/[^/]*-linux-[^/]*)?/utcstamp(/|$)' "$files" | head -n 1) || true
    [ -z "$found" ] || fail "the $(basename "$files" .files) holds $found, which enable -f utcstamp meets where bash has no default loadables path"
done
zsh_dir=$(sed -n 's/^UTCSTAMP_ZSH_MODULE_INSTALL_DIR:INTERNAL=//p' "$build/CMakeCache.txt")
deb_module=/usr/$(dirname "$(dirname "$zsh_dir")")/utcstamp-zsh/utcstamp.so
[ -e "$build/packaging/deb/postinst" ] || deb_module=/usr/$zsh_dir/utcstamp.so
if [ -e "$build/lib/zsh/utcstamp.so" ]; then
    grep -qx "$deb_module" "$work/deb.files" || fail "the .deb holds no $deb_module"
fi

# The .rpm's builtins where RPM-based distributions' shells find them: the
# zsh module in rpm's libdir under utcstamp-zsh, linked into zsh's directories
# there by its scripts, the bash builtins on bash's default loadables path,
# as bash's headers give it. The .rpm owns no directory but its own.
if [ -e "$build/lib/zsh/utcstamp.so" ]; then
    # rpm's libdir for the package's architecture (lib64 or lib).
    libdir=$(rpm --target="$(rpm -qp --qf '%{ARCH}' "$rpm")" --eval '%{_libdir}')
    module=$libdir/utcstamp-zsh/utcstamp.so
    grep -qx "$module" "$work/rpm.files" || fail "the .rpm holds no $module"
    rpm -qp --filetriggers "$rpm" | grep -q "^filetriggerin scriptlet .* -- $libdir/zsh$" \
        || fail "the .rpm does not link its zsh module again when zsh's module directories change"
fi
if [ -e "$build/lib/utcstamp" ]; then
    loadables=$(sed -n '/define DEFAULT_LOADABLE_BUILTINS_PATH/,/"/p' "$(cache_value BASH_INCLUDE_DIR)/config-top.h" \
        | grep -o '"[^"]*"' | tr -d '"')
    [ -n "$loadables" ] || fail "bash's headers give no default loadables path"
    IFS=: read -ra directories <<<"$loadables"
    found=
    for directory in "${directories[@]}"; do
        grep -qx "$directory/utcstamp" "$work/rpm.files" && found=$directory
    done
    [ -n "$found" ] || fail "the .rpm holds no bash builtins on bash's default loadables path, $loadables"
fi
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | awk '$1 ~ /^d/ { print $2 }' >"$work/rpm.directories"
if grep -Ev '/utcstamp(-zsh)?$' "$work/rpm.directories" >&2; then
    fail "the .rpm owns directories that are not its own"
fi

# The licence and the changelog in each package's own form. The .deb's
# copyright file holds the licence's text, indented, after "License: Expat".
dpkg-deb -x "$deb" "$work/deb"

# The glibc that the packages serve, on every architecture: 2.17, or the
# architecture's first glibc where that is later (the oldest GLIBC_ version
# that its C library defines). No file of the .deb needs a symbol version
# newer than that, nor does the .deb's Depends or the .rpm's requirements
# name one; the C library is the one that the build's dynamic parts are
# linked against. A program linked dynamically (a build that is not static)
# needs what the glibc that it was built against gives, as any program built
# there: its packages depend on that glibc.
glibc_versions() { { grep -o 'GLIBC_[0-9][0-9.]*' || true; } | sed 's/^GLIBC_//' | sort -uV; }
newer_than() { [ "$(printf '%s\n' "$1" "$2" | sort -V | tail -n 1)" != "$2" ]; }
sysroot=$(cache_value UTCSTAMP_SYSROOT)
if [ -n "$sysroot" ]; then
    libc=$(find "$sysroot" -name libc.so.6 | head -n 1)
else
    libc=$("$(cache_value CMAKE_CXX_COMPILER)" -print-file-name=libc.so.6)
fi
[ -f "$libc" ] || fail "the build's C library, libc.so.6, is not found"
first=$(readelf -W --version-info "$libc" | sed -n '/Version definition/,/Version needs/p' | glibc_versions | head -n 1)
floor=$(printf '%s\n' 2.17 "$first" | sort -V | tail -n 1)
static=$(cache_value UTCSTAMP_STATIC)
newest=""
while IFS= read -r -d '' file; do
    [ "$static" = ON ] || [ "${file#"$work/deb"}" != /usr/bin/utcstamp ] || continue
    readelf -hW "$file" >/dev/null 2>&1 || continue
    needed=$(readelf -W --version-info "$file" | sed -n '/Version needs/,$p' | glibc_versions | tail -n 1)
    [ -n "$needed" ] || continue
    ! newer_than "$needed" "$floor" || fail "${file#"$work/deb"} needs glibc $needed, newer than $floor"
    if [ -z "$newest" ] || newer_than "$needed" "$newest"; then
        newest=$needed
    fi
done < <(find "$work/deb" -type f -print0)
if [ "$static" = ON ]; then
    depends=$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')
    if [ -n "$newest" ]; then
        [ -n "$depends" ] || fail "the .deb depends on no glibc: $(dpkg-deb -f "$deb" Depends)"
        ! newer_than "$depends" "$floor" || fail "the .deb depends on glibc $depends, newer than $floor"
    fi
    required=$(rpm -qp --requires "$rpm" | glibc_versions | tail -n 1)
    [ -z "$required" ] || ! newer_than "$required" "$floor" || fail "the .rpm requires glibc $required, newer than $floor"
    echo "glibc: the packages' files need ${newest:-none} at most, within $floor (this architecture's first glibc: $first);" \
        "the .deb depends on $(dpkg-deb -f "$deb" Depends), the .rpm on glibc ${required:-none}"
    "$source/tests/relations_test.sh" "$deb" "$rpm" || fail "the packages' relations refuse a release that they serve"
else
    echo "glibc: the builtins need ${newest:-none} at most, within $floor; the program, linked dynamically, needs this glibc"
fi
doc=$work/deb/usr/share/doc/utcstamp
head -n 1 "$doc/copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    || fail "the .deb's copyright file is not in the machine-readable format"
sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed '1d; s/^ \.$//; s/^ //' >"$work/licence.deb"
sed -n '/^Permission/,$p' "$source/LICENSE" | cmp -s - "$work/licence.deb" \
    || fail "the .deb's copyright file does not hold the licence's text"
grep -qx "Copyright: 2026 the utcstamp developers" "$doc/copyright" || fail "the .deb's copyright file names no holder"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -qx "utcstamp ($version) unstable; urgency=medium" \
    || fail "the .deb's changelog does not begin with this version"
[ "$(rpm -qp --licensefiles "$rpm")" = /usr/share/licenses/utcstamp/LICENSE ] \
    || fail "the .rpm marks no licence file"
rpm -qp --changelog "$rpm" | head -n 1 | grep -q " - $version-1$" \
    || fail "the .rpm's changelog does not begin with this version"
# The changelog's Unreleased section, above the releases, is in neither
# package's changelog.
cat >"$work/CHANGELOG.md" <<'EOF'
# Changelog

Prose for people.

## Unreleased

- Not released yet,
  over two lines.

## 1.1.0 (2027-01-31)

- Second; with [brackets],
  over two lines.

## 1.0.0 (2026-12-17)

- First.
EOF
cat >"$work/changelog.cmake" <<EOF
set(PROJECT_NAME utcstamp)
set(UTCSTAMP_MAINTAINER "A Packager <packager@example.org>")
include("$source/packaging/changelog.cmake")
changelog_entries("$work/CHANGELOG.md" 1.1.0 "$work/changelog.deb" "$work/changelog.rpm")
EOF
cmake -P "$work/changelog.cmake" >"$work/changelog.log" 2>&1 \
    || show_fail "$work/changelog.log" "the packages' changelogs are not made from a CHANGELOG.md with an Unreleased section"
diff -u - "$work/changelog.deb" >"$work/diff" <<'EOF' || show_fail "$work/diff" "the .deb's changelog is not the releases' entries alone"
utcstamp (1.1.0) unstable; urgency=medium

  * Second; with [brackets],
    over two lines.

 -- A Packager <packager@example.org>  Sun, 31 Jan 2027 00:00:00 +0000

utcstamp (1.0.0) unstable; urgency=medium

  * First.

 -- A Packager <packager@example.org>  Thu, 17 Dec 2026 00:00:00 +0000
EOF
diff -u - "$work/changelog.rpm" >"$work/diff" <<'EOF' || show_fail "$work/diff" "the .rpm's changelog is not the releases' entries alone"
* Sun Jan 31 2027 A Packager <packager@example.org> - 1.1.0-1
- Second; with [brackets],
  over two lines.

* Thu Dec 17 2026 A Packager <packager@example.org> - 1.0.0-1
- First.
EOF
# An Unreleased section below a release would put what is not released into
# that release's entry: the changelog is refused, saying where it belongs.
cat >"$work/CHANGELOG.md" <<'EOF'
# Changelog

## 1.1.0 (2027-01-31)

- Second.

## Unreleased

- Not released yet.

## 1.0.0 (2026-12-17)

- First.
EOF
if cmake -P "$work/changelog.cmake" >"$work/changelog.log" 2>&1; then
    show_fail "$work/changelog.log" "the packages' changelogs are made from a CHANGELOG.md with an Unreleased section below a release"
fi
tr -s ' \n' ' ' <"$work/changelog.log" | grep -qF "$work/CHANGELOG.md: \"## Unreleased\" comes above every release, not below 1.1.0" \
    || show_fail "$work/changelog.log" "a CHANGELOG.md with an Unreleased section below a release is refused without saying so"
# The maintainer and the home page that the build was configured with.
maintainer=$(cache_value UTCSTAMP_MAINTAINER) homepage=$(cache_value UTCSTAMP_HOMEPAGE)
[ "$(dpkg-deb -f "$deb" Maintainer Homepage)" = "Maintainer: $maintainer"$'\n'"Homepage: $homepage" ] \
    || fail "the .deb's maintainer and home page are not $maintainer and $homepage"
[ "$(rpm -qp --qf '%{PACKAGER}\n%{URL}\n' "$rpm")" = "$maintainer"$'\n'"$homepage" ] \
    || fail "the .rpm's packager and URL are not $maintainer and $homepage"

# The .rpm installs into a scratch root, which has no shell to run its
# scripts.
root=$work/rpm-root
mkdir "$root"
rpm --root "$root" --dbpath /rpmdb --nodeps --ignorearch --noscripts --notriggers -i "$rpm" >"$work/rpm.log" 2>&1 \
    || show_fail "$work/rpm.log" "the .rpm does not install"
cmp "$source/LICENSE" "$root/usr/share/licenses/utcstamp/LICENSE" || fail "the installed .rpm has no licence"

# A musl build's program: static, with no glibc start-up in it (glibc's
# start files carry its ABI note), and small.
if grep -qx 'UTCSTAMP_MUSL:BOOL=ON' "$build/CMakeCache.txt" \
        && grep -qx 'UTCSTAMP_STATIC:BOOL=ON' "$build/CMakeCache.txt"; then
    program=$work/deb/usr/bin/utcstamp
    ! readelf -lW "$program" | grep -q INTERP || fail "the packaged utcstamp is linked dynamically"
    ! readelf -nW "$program" | grep -q NT_GNU_ABI_TAG || fail "the packaged utcstamp is built against glibc"
    bytes=$(stat -c %s "$program")
    [ "$bytes" -le 102400 ] || fail "the packaged static musl utcstamp takes $bytes bytes, over 100 kB"
    [ "$size" -le 300 ] || fail "the .deb installs $size KiB, over 300"
    echo "the packages carry the static musl program ($bytes bytes; the .deb installs $size KiB)"
fi
[ "$("${emulator[@]}" "$root/usr/bin/calstamp" --version)" = "calstamp (utcstamp) $version" ] \
    || fail "calstamp from the .rpm does not run"
# The dynamic build that a preload runs is started on glibc older than the
# one it was linked against too (src/CMakeLists.txt), which would not run
# its own initialisers: it has none but the compiler's one (crtbegin's).
one_initialiser() { # one_initialiser NAME FILE: fails unless FILE's .init_array holds one pointer at most
    local pointer=4 init
    readelf -hW "$2" | grep -q 'Class: *ELF64' && pointer=8
    init=$(readelf -SW "$2" | awk '{ for (i = 1; i < NF; i++) if ($i == ".init_array") print $(i + 4) }')
    [ $((16#${init:-0})) -le "$pointer" ] \
        || fail "$1 has initialisers of its own (.init_array of 0x$init bytes), which glibc before 2.34 does not run"
}
preloadable=$work/deb/usr/libexec/utcstamp/utcstamp
if [ -e "$preloadable" ]; then
    # The check itself, on objects of the build's compiler (this machine's
    # where a toolchain file chose it) with one initialiser, which it
    # passes, and with two, which it fails.
    compiler=$(cache_value CMAKE_C_COMPILER)
    compiler=${compiler:-cc}
    first='__attribute__((constructor)) void first(void) {}'
    second='__attribute__((constructor)) void second(void) {}'
    "$compiler" -x c -c -o "$work/initialiser-1.o" - <<<"$first" || fail "$compiler does not compile an initialiser"
    "$compiler" -x c -c -o "$work/initialisers-2.o" - <<<"$first"$'\n'"$second" \
        || fail "$compiler does not compile two initialisers"
    (one_initialiser initialiser-1.o "$work/initialiser-1.o") || fail "the check fails an object with one initialiser"
    status=0
    (one_initialiser initialisers-2.o "$work/initialisers-2.o") 2>"$work/initialisers.err" || status=$?
    if [ "$status" -ne 1 ] || ! grep -qxE 'FAIL: initialisers-2\.o has initialisers of its own \(\.init_array of 0x0*(8|10) bytes\), which glibc before 2\.34 does not run' "$work/initialisers.err"; then
        show_fail "$work/initialisers.err" "the check passes an object with two initialisers (status $status)"
    fi
    one_initialiser "the dynamic build" "$preloadable"
fi

# The .deb installs with dpkg into a root of its own, never into this
# machine's /usr, and what it installs is where the shells and man look
# under that root: the builtins on bash's default loadables path, the module
# in this zsh's first module directory (linked there by the package's
# scripts, which run outside the root, as dpkg runs them when told to, since
# the root has no shell; zsh's own modules stand in for its package's), the
# pages on man's path.
# Where the package links the module, it is first installed at a lower
# version, then upgraded to this one, downgraded and purged; the links lead
# to the installed module each time, and follow a zsh of a later version
# that a package adds (the trigger) and goes with it. A utcstamp.so that
# someone installed by hand in a zsh's directory stays, and so does a link
# that leads elsewhere, which removing the package finds there.
if [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ]; then
    root=$work/deb-root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    zsh_modules="" zsh_root=""
    zsh=$(cache_value ZSH_PROGRAM)
    if [ -e "$build/lib/zsh/utcstamp.so" ]; then
        # shellcheck disable=SC2016 # zsh's own parameter
        zsh_modules=$("$zsh" -fc 'print -r -- $module_path[1]')
        mkdir -p "$root$zsh_modules"
        ln -s "$zsh_modules/zsh" "$root$zsh_modules/zsh"
        if [ -e "$build/packaging/deb/postinst" ]; then
            # The directory of every zsh's own, named after its version.
            zsh_root=$root${zsh_modules%/*}
            mkdir -p "$zsh_root/by-hand/zsh" "$zsh_root/elsewhere/zsh"
            echo "a module that someone installed by hand" >"$zsh_root/by-hand/utcstamp.so"
        fi
    fi
    dpkg=(dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null)
    deb_install() { # deb_install DEB WHAT: installs it, failing with WHAT
        "${dpkg[@]}" -i "$1" >"$work/dpkg.log" 2>&1 || show_fail "$work/dpkg.log" "$2"
    }
    stand_in() { # stand_in NAME FIELD...: $work/NAME.deb, of the files in $work/NAME
        mkdir -p "$work/$1/DEBIAN"
        printf '%s\n' "Package: $1" "Version: 1" "Architecture: all" \
            "Maintainer: utcstamp developers <utcstamp@example.org>" "${@:2}" >"$work/$1/DEBIAN/control"
        dpkg-deb --root-owner-group -Zgzip -b "$work/$1" "$work/$1.deb" >/dev/null
    }
    # What the package depends on, at this machine's versions: dpkg runs a
    # trigger only for a package whose dependencies are there.
    provides=()
    for name in $(dpkg-deb -f "$deb" Depends | tr ',|' '\n' | sed 's/^ *//; s/[ :(].*//'); do
        version_here=$(dpkg-query -W -f '${Version}\n' "$name" 2>/dev/null | head -n 1) || true
        [ -z "$version_here" ] || provides+=("$name (= $version_here)")
    done
    if [ ${#provides[@]} -gt 0 ]; then
        stand_in utcstamp-test-system "Provides: $(IFS=,; echo "${provides[*]}")" \
            "Description: what utcstamp depends on, as this machine has it"
        deb_install "$work/utcstamp-test-system.deb" "the stand-in for what the .deb depends on does not install"
    fi
    zsh_loads() { # zsh_loads DIRECTORY: whether zsh loads the module from there
        # shellcheck disable=SC2016 # a script for zsh
        [ "$("$zsh" -fc 'module_path=("$1") && zmodload utcstamp && epochof -v y 2040-01-01 00:00:00 \
            && print -r -- $y' zsh "$1")" = "$("$root/usr/bin/epochof" 2040-01-01 00:00:00)" ]
    }
    links_lead_to_module() { # links_lead_to_module WHEN: fails unless each zsh's link does
        local directory module
        [ -n "$zsh_root" ] || return 0
        module=$(realpath "$root$deb_module")
        for directory in "$zsh_root"/*/; do
            [ "$directory" != "$zsh_root/by-hand/" ] || continue
            [ "$(readlink -f "${directory}utcstamp.so")" = "$module" ] \
                || fail "$1, ${directory#"$root"}utcstamp.so does not lead to $deb_module"
        done
        if [ -L "$zsh_root/by-hand/utcstamp.so" ] \
            || [ "$(cat "$zsh_root/by-hand/utcstamp.so")" != "a module that someone installed by hand" ]; then
            fail "$1, the utcstamp.so that someone installed in ${zsh_root#"$root"}/by-hand is replaced"
        fi
        zsh_loads "$root$zsh_modules" || fail "$1, zsh does not load the module from ${zsh_modules}"
    }
    if [ -n "$zsh_root" ]; then
        # The previous version: this package with a lower version number
        # (~ sorts before even the version's end).
        dpkg-deb -R "$deb" "$work/previous"
        sed -i 's/^Version: .*/&~previous/' "$work/previous/DEBIAN/control"
        dpkg-deb --root-owner-group -Zgzip -b "$work/previous" "$work/previous.deb" >/dev/null
        deb_install "$work/previous.deb" "the .deb at a lower version does not install"
        links_lead_to_module "installed at a lower version"
    fi
    deb_install "$deb" "the .deb does not install${zsh_root:+ over its lower version}"
    [ "$("$root/usr/bin/calstamp" --version)" = "calstamp (utcstamp) $version" ] \
        || fail "the installed .deb does not run"
    links_lead_to_module "upgraded"
    if [ -e "$build/lib/utcstamp" ]; then
        [ -n "${loadables:-}" ] || fail "bash's headers give no default loadables path"
        IFS=: read -ra directories <<<"$loadables"
        found=
        for directory in "${directories[@]}"; do
            [ -e "$root$directory/utcstamp" ] && found=$root$directory/utcstamp
        done
        [ -n "$found" ] || fail "the .deb puts no bash builtins on bash's default loadables path, $loadables"
        [ "$(bash -c 'enable -f "$1" epochof && epochof -v y 2040-01-01 00:00:00 && echo "$y"' bash "$found")" \
            = "$("$root/usr/bin/epochof" 2040-01-01 00:00:00)" ] || fail "bash does not load the installed builtins"
    fi
    if [ -n "$zsh_modules" ]; then
        zsh_loads "$root$zsh_modules" || fail "zsh does not find the installed module under its first module directory"
    fi
    if [ -n "$zsh_root" ]; then
        # A package that adds a directory for a zsh of a later version, as an
        # upgrade of zsh within its Debian version does; its trigger links
        # the module there, and when the package goes, the directory goes.
        later=${zsh_modules%/*}/$(awk -F. -v OFS=. '{ $NF += 1; print }' <<<"${zsh_modules##*/}")
        mkdir -p "$work/utcstamp-test-later-zsh$later/zsh"
        : >"$work/utcstamp-test-later-zsh$later/zsh/example.so"
        stand_in utcstamp-test-later-zsh "Description: the modules of a later zsh"
        deb_install "$work/utcstamp-test-later-zsh.deb" "a later zsh's modules do not install"
        [ "$(readlink -f "$root$later/utcstamp.so")" = "$(realpath "$root$deb_module")" ] \
            || fail "the module is not linked into $later, which a later zsh's package added"
        zsh_loads "$root$later" || fail "zsh does not load the module from $later"
        "${dpkg[@]}" -P utcstamp-test-later-zsh >"$work/dpkg.log" 2>&1 \
            || show_fail "$work/dpkg.log" "a later zsh's modules do not remove"
        [ ! -e "$root$later" ] || fail "$later, which a later zsh's package added, stays when the package goes"
        deb_install "$work/previous.deb" "the .deb does not downgrade"
        links_lead_to_module "downgraded"
        ln -sfn /elsewhere/utcstamp.so "$zsh_root/elsewhere/utcstamp.so"
    fi
    # The completions: zsh's on this zsh's function path, bash's where
    # bash-completion's loader looks.
    if command -v zsh >/dev/null; then
        # shellcheck disable=SC2016 # zsh's own parameter
        zsh -fc 'print -l $fpath' | while read -r directory; do [ ! -e "$root$directory/_utcstamp" ] || echo found; done \
            | grep -q found || fail "the .deb puts _utcstamp on no directory of zsh's function path"
    fi
    [ -f "$root/usr/share/bash-completion/completions/utcstamp" ] || fail "the .deb puts no bash completion in bash-completion's directory"
    # A minimised system may tell dpkg to leave manual pages out.
    if ! grep -qs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
        [ "$(MANPATH=$root/usr/share/man man -w calstamp)" = "$root/usr/share/man/man1/calstamp.1.gz" ] \
            || fail "man does not find the installed calstamp(1)"
    fi
    # Under libfaketime and datefudge, the programs as the .deb installs
    # them, as the .tar.gz unpacks them, as cmake --install puts them under a
    # prefix and under DESTDIR, and in the build, and the builtins loaded
    # from the .deb, give what GNU date gives (tests/preload_test.sh).
    mkdir "$work/tar"
    tar -xzf "$tarball" -C "$work/tar"
    cmake --install "$build" --prefix "$work/prefix" --component programs >/dev/null
    DESTDIR=$work/destdir cmake --install "$build" --prefix /opt/utcstamp --component programs >/dev/null
    preload_options=()
    [ -z "${found:-}" ] || preload_options+=(--bash "$found")
    [ -z "$zsh_modules" ] || preload_options+=(--zsh "$root$zsh_modules")
    status=0
    "$source/tests/preload_test.sh" "${preload_options[@]}" "$root/usr/bin" "$work"/tar/*/usr/bin \
        "$work/prefix/bin" "$work/destdir/opt/utcstamp/bin" "$build/bin" \
        >"$work/preload.log" 2>&1 || status=$?
    case $status in
    0 | 77) tail -n 1 "$work/preload.log" ;;
    *) show_fail "$work/preload.log" "the installed programs do not follow a preload as GNU date does" ;;
    esac
    "${dpkg[@]}" -P utcstamp >"$work/dpkg.log" 2>&1 || show_fail "$work/dpkg.log" "the .deb does not purge"
    [ -z "$zsh_modules" ] || rm "$root$zsh_modules/zsh"
    if [ -n "$zsh_root" ]; then
        [ "$(readlink "$zsh_root/elsewhere/utcstamp.so")" = /elsewhere/utcstamp.so ] \
            || fail "purging the package takes away a utcstamp.so link that leads elsewhere"
        [ "$(cat "$zsh_root/by-hand/utcstamp.so")" = "a module that someone installed by hand" ] \
            || fail "purging the package takes away the utcstamp.so that someone installed by hand"
        rm -r "$zsh_root/by-hand" "$zsh_root/elsewhere"
    fi
    [ ${#provides[@]} -eq 0 ] || "${dpkg[@]}" -P utcstamp-test-system >/dev/null 2>&1
    [ -z "$(find "$root" ! -type d ! -path "$root/var/*")" ] || fail "dpkg -P left files behind"
    echo "the .deb installed into a root of its own and purged cleanly${zsh_root:+, from a lower version, upgraded and downgraded}"
fi
echo "the .deb, .rpm and .tar.gz pass their checkers and hold what cmake --install puts in place"
