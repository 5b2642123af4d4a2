# macOS, cross-built with zig's clang (`zig cc`, `zig c++`), which carries
# Apple's headers and the stubs (.tbd) of libSystem for each macOS it
# targets, for the Apple architecture UTCSTAMP_MACOS_ARCH (arm64 or x86_64,
# as `uname -m` says on a Mac) and the oldest macOS UTCSTAMP_MACOS_VERSION;
# UTCSTAMP_ZIG is the zig program (by default, the one on the PATH). The
# programs cannot run here: what this build shows is that they compile
# without a warning and link against what that macOS has.

# CMake's rules for Apple's clang, read after this file, have the linker
# tell what it links when CMake learns the compiler's ABI (-Wl,-v), which
# zig's linker refuses; this file is read again after them (see
# CMAKE_USER_MAKE_RULES_OVERRIDE below) to ask the compiler alone.
if(DEFINED CMAKE_C_VERBOSE_FLAG OR DEFINED CMAKE_CXX_VERBOSE_FLAG)
  set(CMAKE_C_VERBOSE_FLAG -v)
  set(CMAKE_CXX_VERBOSE_FLAG -v)
  return()
endif()
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_FILE})

set(UTCSTAMP_MACOS_ARCH "" CACHE STRING "The Apple architecture to build for: arm64 or x86_64")
set(UTCSTAMP_MACOS_VERSION 11.0 CACHE STRING "The oldest macOS that the programs run on")
set(UTCSTAMP_ZIG "" CACHE FILEPATH "The zig program that builds for macOS")
# CMake reads this file again for each of its own compile checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  UTCSTAMP_MACOS_ARCH UTCSTAMP_MACOS_VERSION UTCSTAMP_ZIG)
if(NOT UTCSTAMP_MACOS_ARCH)
  message(FATAL_ERROR "set UTCSTAMP_MACOS_ARCH to the Apple architecture to build for (arm64 or x86_64)")
endif()
if(NOT UTCSTAMP_ZIG)
  find_program(UTCSTAMP_ZIG zig REQUIRED)
endif()

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${UTCSTAMP_MACOS_ARCH})
# zig names Apple's arm64 as LLVM does, and wants the version whole (11.0).
# Given as the compilers' target, it also lets CMake identify them without
# linking (below).
string(REGEX REPLACE "^arm64$" aarch64 zig_arch ${UTCSTAMP_MACOS_ARCH})
set(CMAKE_C_COMPILER_TARGET ${zig_arch}-macos.${UTCSTAMP_MACOS_VERSION})
set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_C_COMPILER_TARGET})
# zig's clang adds UBSan's checks where no optimisation is asked for (in
# CMake's own checks), and their C++ form needs libc++abi (below): the
# build's configurations say what they want.
set(CMAKE_C_COMPILER ${UTCSTAMP_ZIG} cc -fno-sanitize=undefined)
set(CMAKE_CXX_COMPILER ${UTCSTAMP_ZIG} c++ -fno-sanitize=undefined)
# zig's own archiver (llvm-ar), which writes what Apple's linker reads.
set(CMAKE_AR ${UTCSTAMP_ZIG} CACHE FILEPATH "")
set(CMAKE_C_COMPILER_AR ${UTCSTAMP_ZIG})
set(CMAKE_CXX_COMPILER_AR ${UTCSTAMP_ZIG})
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_CREATE ${CMAKE_C_ARCHIVE_CREATE})
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND ${CMAKE_C_ARCHIVE_APPEND})
set(CMAKE_C_ARCHIVE_FINISH "<CMAKE_AR> ranlib <TARGET>")
set(CMAKE_CXX_ARCHIVE_FINISH ${CMAKE_C_ARCHIVE_FINISH})
# No SDK of Apple's to look for, and no flags of Apple's clang for the
# architecture and the version: zig has them in its target.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")

# zig's clang cannot compile a header on its own ("language 'h' is
# unsupported"), so nothing is precompiled.
set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
# Where Apple's clang links libc++.dylib, zig compiles libc++ and libc++abi
# from their sources and links them in, a few CPU-minutes for each target.
# The programs use only the parts of the C++ library that live in headers,
# so none is linked: a call into its compiled part fails the link here.
# (-nostdlib++ on a compile would take away libc++'s headers too.)
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -nostdlib++)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -nostdlib++)
