# What the packages need to link the zsh module where zsh looks for it: the
# build reads this for the .deb, and cpack and the .rpm's install for the
# .rpm, whose layout is asked of rpm only when an .rpm is made, so that it
# never depends on whether rpm was there when the build was configured.

# rpm_libdir(VAR TARGET): rpm's name for the library directory (lib64 or
# lib) of TARGET (--target=ARCH, or empty for this machine).
function(rpm_libdir var target)
  find_program(UTCSTAMP_RPM rpm)
  if(NOT UTCSTAMP_RPM)
    message(FATAL_ERROR "the .rpm's layout is asked of rpm, which is not found: install rpm")
  endif()
  execute_process(COMMAND ${UTCSTAMP_RPM} ${target} --eval "%{_lib}"
    OUTPUT_VARIABLE lib OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT lib MATCHES "^[^/ %]+$")
    message(FATAL_ERROR "rpm's libdir (\"${lib}\") is not a directory's name")
  endif()
  set(${var} ${lib} PARENT_SCOPE)
endfunction()

# zsh_link_scripts(KIND LIBDIR ZSH_MODULES OUTPUT SCRIPT...): makes each
# maintainer script of the package KIND, whose module is in
# LIBDIR/utcstamp-zsh, from packaging/KIND-SCRIPT.in with the functions that link
# the module into each directory in ZSH_MODULES (all under /usr), into
# OUTPUT/SCRIPT.
set(UTCSTAMP_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
function(zsh_link_scripts kind libdir zsh_modules output)
  set(ZSH_MODULES /usr/${zsh_modules})
  # dpkg runs a package's scripts outside the root that it installs into
  # when told to, and says where that root is.
  set(ZSH_ROOT "")
  if(kind STREQUAL "deb")
    set(ZSH_ROOT "\${DPKG_ROOT:-}")
  endif()
  cmake_path(RELATIVE_PATH libdir BASE_DIRECTORY ${zsh_modules}/VERSION OUTPUT_VARIABLE ZSH_MODULE_LINK)
  string(APPEND ZSH_MODULE_LINK /utcstamp-zsh/utcstamp.so)
  configure_file(${UTCSTAMP_PACKAGING_DIR}/zsh-links.sh.in ${output}/zsh-links.sh @ONLY)
  file(READ ${output}/zsh-links.sh ZSH_LINKS)
  string(STRIP "${ZSH_LINKS}" ZSH_LINKS)
  foreach(script ${ARGN})
    configure_file(${UTCSTAMP_PACKAGING_DIR}/${kind}-${script}.in ${output}/${script} @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endfunction()
