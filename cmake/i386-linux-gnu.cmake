# 32-bit x86 Linux, compiled by clang against Debian's i386 C library, GCC
# runtime and libstdc++, unpacked into the sysroot UTCSTAMP_SYSROOT (tests/run
# fetches them there with an apt of its own), and run under qemu-i386
# (Debian's qemu-user) with its loader and libraries from there. Debian's
# g++-multilib would give the host's GCC the same with -m32, but it conflicts
# with other architectures' cross compilers, and GCC searches its own
# multilib directories before a sysroot's; clang takes all from the sysroot.
set(UTCSTAMP_SYSROOT "" CACHE PATH "Where Debian's i386 libc6-dev, libgcc and libstdc++ are unpacked")
# CMake reads this file again for each of its own compile checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTCSTAMP_SYSROOT)
if(NOT EXISTS "${UTCSTAMP_SYSROOT}/usr/include/stdio.h")
  message(FATAL_ERROR "UTCSTAMP_SYSROOT (\"${UTCSTAMP_SYSROOT}\") holds no i386 C library: "
    "tests/run i386 fetches it into build/sysroots/i386/root")
endif()
foreach(variable GNU_TYPE GNU_CPU MULTIARCH)
  execute_process(COMMAND dpkg-architecture -ai386 -qDEB_HOST_${variable}
    OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${GNU_CPU})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${GNU_TYPE})
set(CMAKE_CXX_COMPILER_TARGET ${GNU_TYPE})
set(CMAKE_SYSROOT ${UTCSTAMP_SYSROOT})
set(CMAKE_LIBRARY_ARCHITECTURE ${MULTIARCH})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L ${UTCSTAMP_SYSROOT})
