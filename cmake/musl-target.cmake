# What a build against musl needs to know of its target, asked of the tools:
# the toolchain file (linux-musl.cmake) and the build that runs and packages
# its program both include this.
#
# musl_target(ARCH SYSROOT) takes a Debian architecture name (amd64, arm64,
# armhf, ...; empty for the build machine's own) and the directory that
# holds Debian's musl-dev for it (empty for the system's own) and sets:
#   musl_arch      the Debian architecture name
#   musl_native    whether it is the build machine's own
#   musl_build_arch  the build machine's Debian architecture
#   musl_triple    the target, as clang and Debian's musl-dev name it
#   musl_cpu       the GNU name of its processor
#   musl_gnu_type  the GNU name of its glibc system, which names its binutils
#   musl_bits      its pointer width in bits
#   musl_include   musl's headers
#   musl_lib       musl's start files and static library
#   musl_loader    musl's shared library, which is also its dynamic loader
#   musl_emulator  what runs its programs here: empty where the machine runs
#                  them itself, else the qemu-user program that runs musl's
#                  loader for it
include(${CMAKE_CURRENT_LIST_DIR}/cross-tools.cmake)
function(musl_target arch sysroot)
  find_program(UTCSTAMP_DPKG_ARCHITECTURE dpkg-architecture)
  if(NOT UTCSTAMP_DPKG_ARCHITECTURE)
    message(FATAL_ERROR "the musl build asks dpkg-architecture for its target: install dpkg-dev")
  endif()
  set(target_option "")
  if(arch)
    set(target_option -a ${arch})
  endif()
  execute_process(COMMAND ${UTCSTAMP_DPKG_ARCHITECTURE} -qDEB_BUILD_ARCH
    OUTPUT_VARIABLE build_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(variable ARCH GNU_CPU GNU_TYPE MULTIARCH ARCH_BITS)
    # Without the target's cross compiler dpkg-architecture says so on
    # standard error; the names it gives are the same.
    execute_process(COMMAND ${UTCSTAMP_DPKG_ARCHITECTURE} ${target_option} -qDEB_HOST_${variable}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR value STREQUAL "")
      message(FATAL_ERROR "dpkg-architecture does not know the architecture \"${arch}\"")
    endif()
    set(${variable} ${value})
  endforeach()
  # Debian's musl-dev names its directories after the architecture's
  # multiarch tuple with musl in place of glibc (aarch64-linux-musl,
  # arm-linux-musleabihf), which is also the target that clang takes.
  string(REPLACE "-linux-gnu" "-linux-musl" triple ${MULTIARCH})
  # musl's loader is its libc.so: in /lib up to Debian 12, in /usr/lib from
  # Debian 13 on, where /lib is a link to it on a system but not in a
  # directory that the packages were unpacked into.
  set(loader ${sysroot}/lib/${triple}/libc.so)
  if(NOT EXISTS ${loader} AND EXISTS ${sysroot}/usr/lib/${triple}/libc.so)
    set(loader ${sysroot}/usr/lib/${triple}/libc.so)
  endif()

  # musl's loader, run with no program, names itself: the machine runs it, or
  # the one qemu-user program that accepts it does. Asked once for each
  # loader: CMake reads the toolchain file again for each of its own compile
  # checks, which take the answer from the configure
  # (CMAKE_TRY_COMPILE_PLATFORM_VARIABLES, linux-musl.cmake).
  if(DEFINED UTCSTAMP_MUSL_LOADER_RUNNER AND UTCSTAMP_MUSL_LOADER_RUNNER_FOR STREQUAL "${loader}")
    set(emulator "${UTCSTAMP_MUSL_LOADER_RUNNER}")
  else()
    set(emulator "")
    if(EXISTS ${loader})
      execute_process(COMMAND ${loader} OUTPUT_VARIABLE said ERROR_VARIABLE said)
      if(NOT said MATCHES "^musl libc")
        qemu_running(emulator "^musl libc" ${loader})
      endif()
    endif()
    set(UTCSTAMP_MUSL_LOADER_RUNNER "${emulator}" CACHE INTERNAL "What runs musl's loader here" FORCE)
    set(UTCSTAMP_MUSL_LOADER_RUNNER_FOR "${loader}" CACHE INTERNAL "The loader that it runs" FORCE)
  endif()

  set(musl_arch ${ARCH} PARENT_SCOPE)
  set(musl_build_arch ${build_arch} PARENT_SCOPE)
  if(ARCH STREQUAL build_arch)
    set(musl_native ON PARENT_SCOPE)
  else()
    set(musl_native OFF PARENT_SCOPE)
  endif()
  set(musl_triple ${triple} PARENT_SCOPE)
  set(musl_cpu ${GNU_CPU} PARENT_SCOPE)
  set(musl_gnu_type ${GNU_TYPE} PARENT_SCOPE)
  set(musl_bits ${ARCH_BITS} PARENT_SCOPE)
  set(musl_include ${sysroot}/usr/include/${triple} PARENT_SCOPE)
  set(musl_lib ${sysroot}/usr/lib/${triple} PARENT_SCOPE)
  set(musl_loader ${loader} PARENT_SCOPE)
  set(musl_emulator ${emulator} PARENT_SCOPE)
endfunction()
