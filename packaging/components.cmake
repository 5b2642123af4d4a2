# Read by cpack once for each package format: each takes the programs and
# its own form of the licence and the changelog.
include(${CPACK_UTCSTAMP_SOURCE_DIR}/packaging/changelog.cmake)

# The time that every package records for its files and itself, so that two
# builds of one commit give the same bytes: SOURCE_DATE_EPOCH when the
# builder sets it; else, in a git checkout, the time of the commit; else
# midnight UTC of the newest release's date in CHANGELOG.md. rpmbuild, which
# cpack runs, reads it too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date "")
  find_program(UTCSTAMP_GIT git)
  if(UTCSTAMP_GIT AND EXISTS ${CPACK_UTCSTAMP_SOURCE_DIR}/.git)
    execute_process(COMMAND ${UTCSTAMP_GIT} log -1 --format=%ct
      WORKING_DIRECTORY ${CPACK_UTCSTAMP_SOURCE_DIR}
      OUTPUT_VARIABLE source_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT source_date MATCHES "^[0-9]+$")
    file(STRINGS ${CPACK_UTCSTAMP_SOURCE_DIR}/CHANGELOG.md releases
      REGEX "^## [^ ]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
    list(GET releases 0 newest)
    string(REGEX MATCH "([0-9]+)-([0-9]+)-([0-9]+)" date "${newest}")
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    civil_day_number(${year} ${month} ${day} days)
    math(EXPR source_date "(${days} - 719469) * 86400")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${source_date})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL programs bash deb)
  # The zsh module goes where the zsh found here looks for it when the
  # package's scripts cannot link it there.
  if(NOT CPACK_UTCSTAMP_DEB_ZSH_LINKS)
    list(APPEND CPACK_COMPONENTS_ALL zsh)
  endif()
  # The description as written: cpack hands the .deb the one it read from the
  # file with XML's entities in place of apostrophes.
  file(READ "${CPACK_PACKAGE_DESCRIPTION_FILE}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  # The dependencies of whatever is linked dynamically, found as cpack's own
  # CPACK_DEBIAN_PACKAGE_SHLIBDEPS finds them. That option would also make
  # the package run ldconfig for the builtins, which sit under /usr/lib but
  # are a bash module, not a library.
  if(CPACK_UTCSTAMP_DYNAMIC_FILES)
    find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
    set(scan ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
    file(REMOVE_RECURSE ${scan})
    file(WRITE ${scan}/debian/control "")
    # For another architecture: its library directories, and its C
    # library's package from the sysroot.
    set(cross "")
    set(sysroot "")
    if(CPACK_UTCSTAMP_SHLIBDEPS_ARCH)
      set(cross DEB_HOST_ARCH=${CPACK_UTCSTAMP_SHLIBDEPS_ARCH})
      if(NOT EXISTS ${CPACK_UTCSTAMP_SHLIBDEPS_ROOT}/DEBIAN/symbols)
        message(FATAL_ERROR "${CPACK_UTCSTAMP_SHLIBDEPS_ROOT}/DEBIAN holds no C library's symbols "
          "(dpkg-deb -e its libc6 package there)")
      endif()
      set(sysroot -S${CPACK_UTCSTAMP_SHLIBDEPS_ROOT})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${cross}
        ${DPKG_SHLIBDEPS} ${sysroot} -O ${CPACK_UTCSTAMP_DYNAMIC_FILES}
      WORKING_DIRECTORY ${scan}
      RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]*)")
      message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
    endif()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  endif()
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_COMPONENTS_ALL programs rpm zsh_completion)
  # The zsh module in rpm's libdir for the package's architecture, as its
  # install puts it there (packaging/CMakeLists.txt), and the scripts that
  # link it into zsh's module directories, LIBDIR/zsh/VERSION, which belong
  # to zsh, as LIBDIR does to the system.
  if(CPACK_UTCSTAMP_RPM_ZSH)
    include(${CPACK_UTCSTAMP_SOURCE_DIR}/packaging/zsh-links.cmake)
    rpm_libdir(lib "${CPACK_UTCSTAMP_RPM_TARGET}")
    set(scripts ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/rpm-scripts)
    zsh_link_scripts(rpm "${lib}" "${lib}/zsh" ${scripts} post postun)
    set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${scripts}/post)
    set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${scripts}/postun)
    list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/${lib}/zsh /usr/${lib})
  endif()
else()
  set(CPACK_COMPONENTS_ALL programs bash zsh docs zsh_completion)
  # An archive unpacks into a directory of its own.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
