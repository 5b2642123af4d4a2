# Read by cpack as it starts, before it makes any package: leaves out the
# .rpm where rpmbuild is not on PATH, saying so in one line, so that the
# .deb and the .tar.gz are made all the same. cpack -G RPM still asks for
# the .rpm alone, and says what it lacks.
list(FIND CPACK_GENERATOR RPM rpm)
if(rpm GREATER -1)
  # cpack's RPM generator takes the rpmbuild found here.
  find_program(RPMBUILD_EXECUTABLE rpmbuild NO_DEFAULT_PATH PATHS ENV PATH)
  if(NOT RPMBUILD_EXECUTABLE)
    list(REMOVE_ITEM CPACK_GENERATOR RPM)
    message(NOTICE "cpack: skipping the .rpm: rpmbuild is not on PATH (Debian's package rpm has it)")
  endif()
endif()
