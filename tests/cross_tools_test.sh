#!/usr/bin/env bash
# How a cross build finds the qemu-user program that runs its target's
# loader (qemu_running, cmake/cross-tools.cmake): among stand-ins on PATH,
# it runs only qemu-user's programs, those that a qemu-user package holds
# where dpkg knows the file, else those that read QEMU_LD_PREFIX, and never
# qemu's others (qemu-img, qemu-nbd, qemu-system-*), which would serve or
# boot the loader; and it finds the one that runs the loader. A musl
# target's emulator (musl_target, cmake/musl-target.cmake) is searched for
# once for each loader, however often the toolchain file asks, as CMake
# reads it again for each compile check of a configure.
#   tests/cross_tools_test.sh
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bin=$work/bin
mkdir "$bin"
# stand_in NAME yes|no [TEXT]: a program that records that it ran and, where
# yes, answers as the loader "musl" names itself when given it; TEXT (such
# as a comment naming QEMU_LD_PREFIX) lies in the file.
stand_in() {
    local answer="exit 1"
    # shellcheck disable=SC2016 # expanded by the stand-in
    [ "$2" = no ] || answer='case $1 in musl | */libc.so) echo "musl libc (stand-in)"; exit 1 ;; esac'
    printf '#!/bin/sh\n%s\necho %s >>"%s"\n%s\nexit 1\n' "${3:-}" "$1" "$work/ran" "$answer" >"$bin/$1"
    chmod +x "$bin/$1"
}
: >"$work/ran"
stand_in qemu-img yes
stand_in qemu-nbd yes '# QEMU_LD_PREFIX'
stand_in qemu-system-stand yes '# QEMU_LD_PREFIX'
stand_in qemu-other no
stand_in qemu-stand yes
stand_in qemu-unknown no '# QEMU_LD_PREFIX'
stand_in qemu-unread yes
# dpkg knows all but qemu-unknown and qemu-unread: qemu-nbd and
# qemu-system-stand, which read QEMU_LD_PREFIX here, are qemu-utils' and a
# qemu-system package's, and qemu-stand and qemu-other, which do not,
# qemu-user's.
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
for file; do
    case $file in
    */qemu-img | */qemu-nbd) echo "qemu-utils: $file" ;;
    */qemu-system-stand) echo "qemu-system-misc, qemu-system-stand: $file" ;;
    */qemu-stand) echo "qemu-user: $file" ;;
    */qemu-other) echo "qemu-user-static: $file" ;;
    *) echo "dpkg-query: no path found matching pattern $file" >&2 ;;
    esac
done
EOF
chmod +x "$bin/dpkg-query"
cat >"$work/probe.cmake" <<EOF
include("$source/cmake/cross-tools.cmake")
qemu_user_programs(programs)
message("programs: \${programs}")
qemu_running(found "^musl libc" musl)
message("found: \${found}")
EOF
cmake=$(command -v cmake)
said=$(PATH=$bin "$cmake" -P "$work/probe.cmake" 2>&1) || fail "the probe fails: $said"
expected="programs: $bin/qemu-other;$bin/qemu-stand;$bin/qemu-unknown
found: $bin/qemu-stand"
[ "$said" = "$expected" ] || fail "qemu_running says \"$said\", not \"$expected\""
ran=$(paste -sd ' ' "$work/ran")
[ "$ran" = "qemu-other qemu-stand" ] || fail "qemu_running runs \"$ran\", not qemu-user's programs up to the one that runs the loader"

# Two sysroots of a stand-in architecture, whose loaders do not run here,
# as dpkg-architecture names it.
cat >"$bin/dpkg-architecture" <<'EOF'
#!/bin/sh
case "$*" in
*DEB_BUILD_ARCH) echo build ;;
*DEB_HOST_ARCH) echo stand ;;
*DEB_HOST_GNU_CPU) echo standcpu ;;
*DEB_HOST_GNU_TYPE | *DEB_HOST_MULTIARCH) echo standcpu-linux-gnu ;;
*DEB_HOST_ARCH_BITS) echo 64 ;;
*) exit 1 ;;
esac
EOF
chmod +x "$bin/dpkg-architecture"
for sysroot in one other; do
    mkdir -p "$work/$sysroot/lib/standcpu-linux-musl"
    printf '#!/bin/sh\nexit 1\n' >"$work/$sysroot/lib/standcpu-linux-musl/libc.so"
    chmod +x "$work/$sysroot/lib/standcpu-linux-musl/libc.so"
done
cat >"$work/target.cmake" <<EOF
include("$source/cmake/musl-target.cmake")
foreach(sysroot one one one other other)
  musl_target(stand "$work/\${sysroot}")
  message("\${sysroot}: \${musl_emulator}")
endforeach()
EOF
: >"$work/ran"
said=$(cd "$work" && PATH=$bin "$cmake" -P "$work/target.cmake" 2>&1) || fail "the target's probe fails: $said"
expected="one: $bin/qemu-stand
one: $bin/qemu-stand
one: $bin/qemu-stand
other: $bin/qemu-stand
other: $bin/qemu-stand"
[ "$said" = "$expected" ] || fail "musl_target says \"$said\", not \"$expected\""
ran=$(paste -sd ' ' "$work/ran")
[ "$ran" = "qemu-other qemu-stand qemu-other qemu-stand" ] \
    || fail "musl_target, asked three times for one loader and twice for another, runs \"$ran\", not the search once for each"
echo "qemu_running runs only qemu-user's programs, and finds the one that runs the loader, once for each loader"
