# Linux against musl, from Debian's musl-dev, compiled by clang, for the
# Debian architecture UTCSTAMP_MUSL_ARCH (amd64, arm64, armhf, i386, ppc64el,
# s390x, ...; by default the build machine's own). musl-dev is the system's,
# or the one unpacked under UTCSTAMP_MUSL_SYSROOT. The programs use only the
# header-only parts of the C++ library, so libc++'s headers stand in for a C++
# library built for musl, which Debian does not ship; nothing of it is
# linked. libstdc++'s headers are configured for glibc.
set(UTCSTAMP_MUSL_ARCH "" CACHE STRING "The Debian architecture to build for against musl")
set(UTCSTAMP_MUSL_SYSROOT "" CACHE PATH "Where Debian's musl-dev for it is unpacked (empty: installed)")
# CMake reads this file again for each of its own compile checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTCSTAMP_MUSL_ARCH UTCSTAMP_MUSL_SYSROOT
  UTCSTAMP_MUSL_LOADER_RUNNER UTCSTAMP_MUSL_LOADER_RUNNER_FOR)
include(${CMAKE_CURRENT_LIST_DIR}/musl-target.cmake)
musl_target("${UTCSTAMP_MUSL_ARCH}" "${UTCSTAMP_MUSL_SYSROOT}")

clang_for(${musl_cpu} ${musl_triple})
if(musl_emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${musl_emulator})
endif()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
  OUTPUT_VARIABLE clang_resources OUTPUT_STRIP_TRAILING_WHITESPACE)
# clang's own helpers (compiler-rt) for this target, where clang keeps them,
# or under the sysroot when they were unpacked there with musl.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} --target=${musl_triple} --rtlib=compiler-rt
    -print-libgcc-file-name
  OUTPUT_VARIABLE clang_builtins OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS ${clang_builtins} AND EXISTS ${UTCSTAMP_MUSL_SYSROOT}${clang_builtins})
  set(clang_builtins ${UTCSTAMP_MUSL_SYSROOT}${clang_builtins})
endif()
# LLVM 19 and later name a target's runtimes after its whole triple, in a
# directory of their own (lib/aarch64-unknown-linux-musl/), where no package
# puts a musl target's; Debian's packages keep them where older releases
# did, named after the architecture (lib/linux/libclang_rt.builtins-aarch64.a,
# -armhf.a), and the builtins know nothing of the C library. So where clang's
# own answer is not there, the architecture's package's is taken: the one
# unpacked under the sysroot, or on this machine the one named after the
# target's processor.
set(old_runtimes ${clang_resources}/lib/linux)
if(NOT EXISTS ${clang_builtins})
  file(GLOB unpacked ${UTCSTAMP_MUSL_SYSROOT}${old_runtimes}/libclang_rt.builtins-*.a)
  list(LENGTH unpacked count)
  if(UTCSTAMP_MUSL_SYSROOT AND count EQUAL 1)
    set(clang_builtins ${unpacked})
  elseif(EXISTS ${UTCSTAMP_MUSL_SYSROOT}${old_runtimes}/libclang_rt.builtins-${musl_cpu}.a)
    set(clang_builtins ${UTCSTAMP_MUSL_SYSROOT}${old_runtimes}/libclang_rt.builtins-${musl_cpu}.a)
  endif()
endif()
if(NOT EXISTS ${clang_builtins})
  # Some releases' compiler-rt has the target's other runtimes (the
  # sanitizers) but no builtins for it (LLVM 14 and 19 on s390x): the
  # program links without them, and a link that needs one fails.
  get_filename_component(runtimes ${clang_builtins} DIRECTORY)
  get_filename_component(name ${clang_builtins} NAME)
  string(REPLACE "builtins" "*" others ${name})
  file(GLOB others ${runtimes}/${others} ${UTCSTAMP_MUSL_SYSROOT}${runtimes}/${others}
    ${UTCSTAMP_MUSL_SYSROOT}${old_runtimes}/libclang_rt.*-${musl_cpu}.a)
  if(others)
    set(clang_builtins "")
  endif()
endif()
# libc++'s headers sit beside clang's own, as Debian's libc++-dev installs them.
get_filename_component(libcxx_include ${clang_resources}/../../../include/c++/v1 ABSOLUTE)
foreach(needed ${musl_include}/stdio.h ${musl_lib}/libc.a ${libcxx_include}/chrono ${clang_builtins})
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "the musl build for ${musl_arch} needs ${needed}: install clang, lld, "
      "libc++-dev, musl-dev:${musl_arch} and libclang-rt-dev:${musl_arch}, or unpack the last two "
      "under UTCSTAMP_MUSL_SYSROOT")
  endif()
endforeach()

# The C library's headers and nothing of the host's.
set(CMAKE_C_FLAGS_INIT "-nostdinc -isystem ${clang_resources}/include -isystem ${musl_include}")
# libc++ learns which C library it sits on when it is built (its
# __config_site); Debian's is built for glibc, so musl-libcxx/__config_site,
# read first, says musl. Without it, libc++'s <locale> (which <chrono>
# includes from LLVM 19 on) finds no character table for musl, nor musl's
# own string conversions, and stops the compile.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem ${CMAKE_CURRENT_LIST_DIR}/musl-libcxx \
-isystem ${libcxx_include} -isystem ${clang_resources}/include -isystem ${musl_include}")
# musl's start files and library; the compiler's own helpers (compiler-rt)
# where libgcc would be. The system's linker links for the build machine's
# architecture; lld for another, where it links for it, else the
# architecture's GNU binutils (binutils-s390x-linux-gnu for s390x in LLVM 14).
# The compile flags reach the link too, where the header paths mean nothing.
get_filename_component(musl_shared ${musl_loader} DIRECTORY)
set(link_flags "-nostdlib -L${musl_shared} -L${musl_lib} -Wno-unused-command-line-argument")
if(NOT musl_native)
  cross_linker_option(linker_option ${musl_triple} ${musl_gnu_type})
  string(PREPEND link_flags "${linker_option} ")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")
foreach(language C CXX)
  set(CMAKE_${language}_STANDARD_LIBRARIES "-lc ${clang_builtins}" CACHE STRING "" FORCE)
  set(CMAKE_${language}_LINK_EXECUTABLE
    "<CMAKE_${language}_COMPILER> <FLAGS> <CMAKE_${language}_LINK_FLAGS> <LINK_FLAGS> ${musl_lib}/Scrt1.o ${musl_lib}/crti.o <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${musl_lib}/crtn.o")
endforeach()
# A dynamic program is built only to be tested: its loader is musl's libc.so
# where it is, so that it runs from a sysroot too. lld gives a static program
# a loader too when told one, so the build names it for dynamic ones alone.
set(UTCSTAMP_MUSL_LOADER ${musl_loader})
# llvm-strip strips the programs of every target.
if(NOT musl_native)
  find_program(CMAKE_STRIP llvm-strip REQUIRED)
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
