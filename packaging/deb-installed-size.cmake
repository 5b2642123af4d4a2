# Run by cpack after it makes the packages: gives the .deb the Installed-Size
# that its files take. cpack counts each symbolic link as the size of the file
# it leads to, and so counts the one program once for each of its links.
# The package is made again as cpack made it, reproducibly: the times,
# owners and modes of its members and of the control archive's, and the
# control archive's gzip header, are the same in every build of one commit.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(directory ${package} DIRECTORY)
  set(work ${directory}/installed-size)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/control)
  execute_process(COMMAND ar p ${package} data.tar.gz
                  COMMAND tar -tvzf -
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the files of ${package}")
  endif()
  # Regular files only, in whole KiB as Debian counts them; a link or a
  # directory takes next to nothing.
  set(kib 0)
  string(REGEX MATCHALL "(^|\n)-[^ ]+ +[^ ]+ +[0-9]+" files "${listing}")
  foreach(file ${files})
    string(REGEX MATCH "[0-9]+$" size "${file}")
    math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  endforeach()
  execute_process(COMMAND ar x ${package} WORKING_DIRECTORY ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND tar -xzf ../control.tar.gz WORKING_DIRECTORY ${work}/control
                  COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${work}/control/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE ${work}/control/control "${control}")
  file(GLOB members RELATIVE ${work}/control ${work}/control/*)
  execute_process(COMMAND tar -cf - --owner=0 --group=0 --numeric-owner --mode=u+rw,go=rX
                          --mtime=@$ENV{SOURCE_DATE_EPOCH} ${members}
                  COMMAND gzip -9n
                  OUTPUT_FILE ../control.tar.gz
                  WORKING_DIRECTORY ${work}/control COMMAND_ERROR_IS_FATAL ANY)
  # The archive made again in dpkg's order, D: its members with no time,
  # owner or mode of their own (cpack gives them the build's umask).
  file(REMOVE ${package})
  execute_process(COMMAND ar rcD ${package} debian-binary control.tar.gz data.tar.gz
                  WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
