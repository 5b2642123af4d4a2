# The hardening that distributions build their packages with, as far as this
# compiler offers it for this target, each asked of the compiler:
#
#   hardening_stack_protector  -fstack-protector-strong: a canary, checked on
#                              return, in every function with an array or a
#                              local whose address is taken
#   hardening_stack_clash      -fstack-clash-protection: a frame larger than a
#                              page is taken a page at a time, each touched
#                              (not every target has it)
#   hardening_control_flow     -fcf-protection: indirect branch targets and a
#                              shadow stack (x86 alone has it)
#   hardening_fortify          _FORTIFY_SOURCE=2: the C library's checked forms
#                              of memcpy, read and the like where a size is
#                              known only at run time
#   hardening_link             -z relro -z now: symbols bound at load time,
#                              and the relocations read-only from then on
#
# The hardening check (tests/hardening_test.sh) asks the toolchain again on
# its own, and reads what the built files have.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

set(hardening_stack_protector "")
set(hardening_stack_clash "")
set(hardening_control_flow "")
set(hardening_fortify "")
set(hardening_link "")

# A read-only segment after relocation and binding at load time are ELF's
# (a Mach-O program's imports are bound as dyld loads it, into a segment
# made read-only then): asked only of a linker that makes ELF files, as
# zig's for macOS takes -z and ignores it.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  check_linker_flag(CXX LINKER:-z,relro,-z,now UTCSTAMP_LINKER_RELRO_NOW)
  if(UTCSTAMP_LINKER_RELRO_NOW)
    set(hardening_link LINKER:-z,relro,-z,now)
  endif()
endif()

check_cxx_compiler_flag(-fstack-protector-strong UTCSTAMP_HAS_STACK_PROTECTOR)
if(UTCSTAMP_HAS_STACK_PROTECTOR)
  set(hardening_stack_protector -fstack-protector-strong)
endif()

# clang takes -fstack-clash-protection for a target that has none (32-bit
# ARM) and says only that it went unused: that is a no here.
check_cxx_compiler_flag(-Werror=unused-command-line-argument UTCSTAMP_HAS_UNUSED_ARGUMENT_ERROR)
set(saved_required_flags "${CMAKE_REQUIRED_FLAGS}")
if(UTCSTAMP_HAS_UNUSED_ARGUMENT_ERROR)
  string(APPEND CMAKE_REQUIRED_FLAGS " -Werror=unused-command-line-argument")
endif()
check_cxx_compiler_flag(-fstack-clash-protection UTCSTAMP_HAS_STACK_CLASH_PROTECTION)
set(CMAKE_REQUIRED_FLAGS "${saved_required_flags}")
if(UTCSTAMP_HAS_STACK_CLASH_PROTECTION)
  set(hardening_stack_clash -fstack-clash-protection)
endif()

check_cxx_compiler_flag(-fcf-protection UTCSTAMP_HAS_CF_PROTECTION)
if(UTCSTAMP_HAS_CF_PROTECTION)
  set(hardening_control_flow -fcf-protection)
endif()

# Fortification is the C library's: glibc's headers have it (and say at which
# level in __USE_FORTIFY_LEVEL), musl's have none, and Apple's say so in
# _USE_FORTIFY_LEVEL (macOS 11 to 13 give it to C alone, not to C++). It
# needs optimisation (glibc warns without it), and is left out of the
# sanitizer builds, which check every access themselves, more closely: a
# checked form is a call into the C library that goes around their
# interceptors. The compiler may define _FORTIFY_SOURCE itself (Ubuntu's
# does), so it is undefined first.
check_cxx_source_compiles("
#include <string.h>
#if !defined(__USE_FORTIFY_LEVEL) && !defined(_USE_FORTIFY_LEVEL)
#error no fortified forms
#endif
int main() {}" UTCSTAMP_HAS_FORTIFIED_LIBC)
if(UTCSTAMP_HAS_FORTIFIED_LIBC AND NOT (UTCSTAMP_SANITIZE OR UTCSTAMP_FUZZ))
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  set(hardening_fortify "$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
endif()
