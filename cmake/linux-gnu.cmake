# Linux against glibc for the Debian architecture UTCSTAMP_GNU_ARCH (i386,
# arm64, armhf, ...), compiled by clang against that architecture's C
# library, GCC runtime, libstdc++ and shells' headers as Debian packages
# them, unpacked into the sysroot UTCSTAMP_SYSROOT (tests/run fetches them
# with an apt of its own into build/sysroots/ARCH/root, and the same with
# the oldest served release's C library into build/sysroots/ARCH/oldest,
# which the packages are built against). Debian's
# g++-multilib would give the host's GCC the same for i386 with -m32, but it
# conflicts with other architectures' cross compilers, and GCC searches its
# own multilib directories before a sysroot's; clang takes all from the
# sysroot. Its programs run here under the qemu-user program that runs the
# sysroot's loader, which takes its libraries from there too (-L).
set(UTCSTAMP_GNU_ARCH "" CACHE STRING "The Debian architecture to build for against glibc")
set(UTCSTAMP_SYSROOT "" CACHE PATH "Where Debian's libc6-dev, libgcc and libstdc++ for it are unpacked")
# CMake reads this file again for each of its own compile checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTCSTAMP_GNU_ARCH UTCSTAMP_SYSROOT)
if(NOT UTCSTAMP_GNU_ARCH)
  message(FATAL_ERROR "UTCSTAMP_GNU_ARCH names no Debian architecture to build for")
endif()
if(NOT EXISTS "${UTCSTAMP_SYSROOT}/usr/include/stdio.h")
  message(FATAL_ERROR "UTCSTAMP_SYSROOT (\"${UTCSTAMP_SYSROOT}\") holds no C library for ${UTCSTAMP_GNU_ARCH}: "
    "tests/run fetches it into build/sysroots/${UTCSTAMP_GNU_ARCH}/root")
endif()
foreach(variable GNU_TYPE GNU_CPU MULTIARCH)
  execute_process(COMMAND dpkg-architecture -a${UTCSTAMP_GNU_ARCH} -qDEB_HOST_${variable}
    OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT ${variable})
    message(FATAL_ERROR "dpkg-architecture (dpkg-dev) does not know the architecture \"${UTCSTAMP_GNU_ARCH}\"")
  endif()
endforeach()
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_ARCH
  OUTPUT_VARIABLE build_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

include(${CMAKE_CURRENT_LIST_DIR}/cross-tools.cmake)
clang_for(${GNU_CPU} ${GNU_TYPE})
set(CMAKE_SYSROOT ${UTCSTAMP_SYSROOT})
# GCC's runtime and libstdc++'s headers under the sysroot's /usr: found
# through its /lib, a link there, the headers' paths would leave the
# sysroot once their ".." were taken away, and the build would never be up
# to date.
set(CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN ${UTCSTAMP_SYSROOT}/usr)
set(CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN ${UTCSTAMP_SYSROOT}/usr)
set(CMAKE_LIBRARY_ARCHITECTURE ${MULTIARCH})
# Headers and libraries are the target's alone; programs are this machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)

# The system's linker and binutils know this machine's programs alone;
# LLVM's tools read and strip every target's files.
if(NOT UTCSTAMP_GNU_ARCH STREQUAL build_arch)
  cross_linker_option(linker_option ${GNU_TYPE} ${GNU_TYPE})
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${linker_option}")
  endforeach()
  foreach(tool strip objcopy readelf)
    string(TOUPPER ${tool} variable)
    find_program(CMAKE_${variable} llvm-${tool} REQUIRED)
  endforeach()
endif()

# The qemu-user program that runs the sysroot's loader (run with no program,
# it answers as glibc's loader does) runs the programs, with the sysroot's
# libraries. Asked once: CMake reads this file again for each of its own
# compile checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTCSTAMP_GNU_EMULATOR UTCSTAMP_GNU_EMULATOR_FOR)
if(NOT DEFINED UTCSTAMP_GNU_EMULATOR OR NOT UTCSTAMP_GNU_EMULATOR_FOR STREQUAL "${UTCSTAMP_SYSROOT}")
  file(GLOB loaders ${UTCSTAMP_SYSROOT}/lib/ld-linux*.so.[0-9] ${UTCSTAMP_SYSROOT}/lib/ld*.so.[0-9]
    ${UTCSTAMP_SYSROOT}/lib64/ld*.so.[0-9])
  set(emulator "")
  foreach(loader ${loaders})
    # glibc's loader before 2.33 shows its usage; later ones say what is missing.
    qemu_running(qemu "Usage: ld.so |: missing program name" -L ${UTCSTAMP_SYSROOT} ${loader})
    if(qemu)
      set(emulator ${qemu} -L ${UTCSTAMP_SYSROOT})
      break()
    endif()
  endforeach()
  # For the scripts that run the build's files too.
  set(UTCSTAMP_GNU_EMULATOR "${emulator}" CACHE INTERNAL "What runs this build's programs here" FORCE)
  set(UTCSTAMP_GNU_EMULATOR_FOR "${UTCSTAMP_SYSROOT}" CACHE INTERNAL "The sysroot whose loader it runs" FORCE)
endif()
if(UTCSTAMP_GNU_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${UTCSTAMP_GNU_EMULATOR})
endif()
