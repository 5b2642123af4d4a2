# x86-64 Linux against musl, from Debian's musl-dev, compiled by clang. The
# programs use only the header-only parts of the C++ library, so libc++'s
# headers stand in for a C++ library built for musl, which Debian does not
# ship; nothing of it is linked. libstdc++'s headers are configured for glibc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-musl)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-musl)

set(musl_include /usr/include/x86_64-linux-musl)
set(musl_lib /usr/lib/x86_64-linux-musl)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
  OUTPUT_VARIABLE clang_resources OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} --rtlib=compiler-rt -print-libgcc-file-name
  OUTPUT_VARIABLE clang_builtins OUTPUT_STRIP_TRAILING_WHITESPACE)
# libc++'s headers sit beside clang's own, as Debian's libc++-dev installs them.
get_filename_component(libcxx_include ${clang_resources}/../../../include/c++/v1 ABSOLUTE)
foreach(needed ${musl_include}/stdio.h ${musl_lib}/libc.a ${libcxx_include}/chrono ${clang_builtins})
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "the musl build needs ${needed}: install musl-dev, clang, libc++-dev and libclang-rt-dev")
  endif()
endforeach()

# The C library's headers and nothing of the host's.
set(CMAKE_C_FLAGS_INIT "-nostdinc -isystem ${clang_resources}/include -isystem ${musl_include}")
# libc++ learns which C library it sits on when it is built (its
# __config_site); Debian's is built for glibc, so the C library's name is
# said here. Without it, libc++'s <locale> (which <chrono> includes from
# LLVM 19 on) finds no character table for musl and stops the compile.
set(CMAKE_CXX_FLAGS_INIT
  "-nostdinc -isystem ${libcxx_include} -isystem ${clang_resources}/include -isystem ${musl_include} -D_LIBCPP_HAS_MUSL_LIBC")
# musl's start files and library; the compiler's own helpers (compiler-rt)
# where libgcc would be. The compile flags reach the link too, where the
# header paths mean nothing.
set(link_flags "-nostdlib -L${musl_lib} -Wno-unused-command-line-argument")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags} -Wl,-dynamic-linker,/lib/ld-musl-x86_64.so.1")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")
foreach(language C CXX)
  set(CMAKE_${language}_STANDARD_LIBRARIES "-lc ${clang_builtins}" CACHE STRING "" FORCE)
  set(CMAKE_${language}_LINK_EXECUTABLE
    "<CMAKE_${language}_COMPILER> <FLAGS> <CMAKE_${language}_LINK_FLAGS> <LINK_FLAGS> ${musl_lib}/Scrt1.o ${musl_lib}/crti.o <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${musl_lib}/crtn.o")
endforeach()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
