# What a build for another machine asks of this one, for the toolchain files
# (linux-musl.cmake, linux-gnu.cmake) and the target's description
# (musl-target.cmake).

# qemu_user_programs(OUTPUT) sets OUTPUT to the qemu-user programs on PATH
# (each runs one architecture's programs on this machine), without running
# any: qemu's other programs (qemu-img, qemu-nbd, qemu-system-*) would take
# a loader for a disk or a firmware and serve or boot it. Where dpkg knows
# the file, it is one of a qemu-user package's; else it is one that reads
# QEMU_LD_PREFIX, the variable that qemu-user alone takes for its -L.
function(qemu_user_programs output)
  string(REPLACE ":" ";" directories "$ENV{PATH}")
  set(candidates "")
  foreach(directory ${directories})
    file(GLOB found ${directory}/qemu-*)
    foreach(candidate ${found})
      # /bin and /usr/bin hold the same programs on a merged system.
      file(REAL_PATH ${candidate} candidate)
      list(APPEND candidates ${candidate})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  # dpkg-query -S says "PACKAGE[, PACKAGE...]: FILE" for each file it knows.
  set(owners "")
  find_program(UTCSTAMP_DPKG_QUERY dpkg-query)
  mark_as_advanced(UTCSTAMP_DPKG_QUERY)
  if(UTCSTAMP_DPKG_QUERY AND candidates)
    execute_process(COMMAND ${UTCSTAMP_DPKG_QUERY} -S ${candidates} OUTPUT_VARIABLE owned ERROR_QUIET)
    string(REPLACE "\n" ";" owners "${owned}")
  endif()
  set(programs "")
  foreach(candidate ${candidates})
    set(known NO)
    string(LENGTH ": ${candidate}" tail)
    foreach(owner IN LISTS owners)
      string(LENGTH "${owner}" length)
      math(EXPR at "${length} - ${tail}")
      if(at GREATER 0)
        string(SUBSTRING "${owner}" ${at} -1 end)
        if(end STREQUAL ": ${candidate}")
          set(known YES)
          string(SUBSTRING "${owner}" 0 ${at} packages)
          if(packages MATCHES "(^|, )qemu-user")
            list(APPEND programs ${candidate})
          endif()
          break()
        endif()
      endif()
    endforeach()
    if(known)
      continue()
    endif()
    file(STRINGS ${candidate} reads REGEX "QEMU_LD_PREFIX" LIMIT_COUNT 1)
    if(reads)
      list(APPEND programs ${candidate})
    endif()
  endforeach()
  set(${output} "${programs}" PARENT_SCOPE)
endfunction()

# qemu_running(OUTPUT PATTERN ARGUMENT...) sets OUTPUT to the first
# qemu-user program on PATH (qemu_user_programs) that, given the ARGUMENTs,
# says what PATTERN matches (a loader of its architecture, run with no
# program, names itself; another architecture's emulator refuses it at
# once), else to "".
function(qemu_running output pattern)
  qemu_user_programs(candidates)
  foreach(candidate ${candidates})
    execute_process(COMMAND ${candidate} ${ARGN} OUTPUT_VARIABLE said ERROR_VARIABLE said TIMEOUT 10)
    if(said MATCHES "${pattern}")
      set(${output} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${output} "" PARENT_SCOPE)
endfunction()

# cross_linker_option(OUTPUT TARGET GNU_TYPE) sets OUTPUT to the option that
# makes clang link for TARGET: the system's linker links for this machine
# alone; lld links for most targets, and for one that it does not (s390x in
# LLVM 14) the architecture's GNU binutils (binutils-GNU_TYPE) do.
function(cross_linker_option output target gnu_type)
  set(probe ${CMAKE_BINARY_DIR}/lld-links-${target})
  execute_process(COMMAND ${CMAKE_C_COMPILER} --target=${target} -fuse-ld=lld -nostdlib -Wl,--entry=0 -x c - -o ${probe}
    INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE ${probe})
  if(status EQUAL 0)
    set(${output} -fuse-ld=lld PARENT_SCOPE)
    return()
  endif()
  find_program(UTCSTAMP_LINKER_${gnu_type} ${gnu_type}-ld)
  if(NOT UTCSTAMP_LINKER_${gnu_type})
    message(FATAL_ERROR "lld does not link for ${target}: install binutils-${gnu_type}")
  endif()
  set(${output} --ld-path=${UTCSTAMP_LINKER_${gnu_type}} PARENT_SCOPE)
endfunction()

# clang_for(PROCESSOR TARGET): a toolchain file's compilers, clang for the
# Linux TARGET (a triple), whose processor's GNU name is PROCESSOR.
macro(clang_for processor target)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${target})
  set(CMAKE_CXX_COMPILER_TARGET ${target})
endmacro()
