# Which directories an install makes, recorded beside its manifest
# (install_directories.txt beside install_manifest.txt, or _COMPONENT.txt as
# the manifest has it), so that uninstall (cmake/uninstall.cmake) takes away
# those once they are empty and never one that was there before. The manifest
# names files alone, and once the install is done a directory that it made
# looks the same as one that was there, empty or not: so before the first
# rule runs, each directory that a rule could make is looked for, as the
# build's install scripts name their destinations, and after the last the
# ancestors of what was installed that were missing are written down. Paths
# are whole, DESTDIR and all: uninstall under another DESTDIR takes away
# none of them.
#   install(CODE "include(.../created_directories.cmake)
#     created_directories_before(BUILD)" ALL_COMPONENTS)   first
#   install(CODE "created_directories_after(BUILD)" ALL_COMPONENTS)   last
# An install script runs under CMake's oldest policies, unless told.
cmake_policy(VERSION 3.25)

# created_directories_parents(PATH OUT): OUT lists PATH's ancestors, nearest first,
# down to the root, which is left out.
function(created_directories_parents path out)
  set(parents "")
  cmake_path(GET path PARENT_PATH parent)
  while(NOT parent STREQUAL path)
    set(path "${parent}")
    cmake_path(GET path PARENT_PATH parent)
    if(NOT parent STREQUAL path)
      list(APPEND parents "${path}")
    endif()
  endwhile()
  set(${out} "${parents}" PARENT_SCOPE)
endfunction()

# created_directories_whole_path(PATH OUT): PATH under DESTDIR, as the install puts it there.
function(created_directories_whole_path path out)
  set(path "$ENV{DESTDIR}${path}")
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# created_directories_destinations(SCRIPT OUT): the destinations in the install script
# SCRIPT and those that it includes, under this install's prefix.
function(created_directories_destinations script out)
  file(READ "${script}" text)
  string(REGEX MATCHALL "file\\(INSTALL DESTINATION \"[^\"]*\"" rules "${text}")
  set(destinations "")
  foreach(rule IN LISTS rules)
    string(REGEX REPLACE "^file\\(INSTALL DESTINATION \"(.*)\"$" "\\1" destination "${rule}")
    string(CONFIGURE "${destination}" destination)
    list(APPEND destinations "${destination}")
  endforeach()
  string(REGEX MATCHALL "include\\(\"[^\"]*/cmake_install\\.cmake\"\\)" includes "${text}")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^include\\(\"(.*)\"\\)$" "\\1" included "${include}")
    created_directories_destinations("${included}" more)
    list(APPEND destinations ${more})
  endforeach()
  set(${out} "${destinations}" PARENT_SCOPE)
endfunction()

function(created_directories_record build out)
  set(record "${build}/install_directories.txt")
  if(CMAKE_INSTALL_COMPONENT)
    set(record "${build}/install_directories_${CMAKE_INSTALL_COMPONENT}.txt")
  endif()
  set(${out} "${record}" PARENT_SCOPE)
endfunction()

# An earlier install by another user (sudo cmake --install) leaves its
# manifest and record in the build, that user's files: this install, whose
# build is its own, replaces them instead of failing to write into them,
# before anything is installed; where it cannot remove them either, it says
# so in one line, with how to clear the way. The record's directories stay
# known to this install (created_directories_after).
function(created_directories_replace_others build)
  set(manifest "${build}/install_manifest.txt")
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  endif()
  created_directories_record("${build}" record)
  foreach(file IN ITEMS "${manifest}" "${record}")
    if(NOT EXISTS "${file}")
      continue()
    endif()
    execute_process(COMMAND test -w "${file}" RESULT_VARIABLE status)
    if(status EQUAL 0)
      continue()
    endif()
    if(file STREQUAL record)
      file(STRINGS "${record}" earlier)
      set_property(GLOBAL PROPERTY UTCSTAMP_EARLIER_DIRECTORIES "${earlier}")
    endif()
    file(REMOVE "${file}")
    if(EXISTS "${file}")
      # One line, as CMake's own error would wrap it.
      message(NOTICE "${file}, from another user's install, is in the way of this one: "
        "remove it (sudo rm ${file}) and install again")
      message(FATAL_ERROR "nothing is installed")
    endif()
  endforeach()
endfunction()

function(created_directories_before build)
  created_directories_replace_others("${build}")
  created_directories_destinations("${build}/cmake_install.cmake" destinations)
  list(REMOVE_DUPLICATES destinations)
  set(missing "")
  foreach(destination IN LISTS destinations)
    created_directories_whole_path("${destination}" directory)
    created_directories_parents("${directory}/file" directories)
    # The nearest that is there has every ancestor there too.
    foreach(directory IN LISTS directories)
      if(IS_DIRECTORY "${directory}")
        break()
      endif()
      list(APPEND missing "${directory}")
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY UTCSTAMP_MISSING_DIRECTORIES "${missing}")
endfunction()

# An install over an earlier one of this build finds the directories that
# that one made, which its record gives: they stay recorded while this one
# still puts files in them.
function(created_directories_after build)
  get_property(missing GLOBAL PROPERTY UTCSTAMP_MISSING_DIRECTORIES)
  created_directories_record("${build}" record)
  get_property(earlier GLOBAL PROPERTY UTCSTAMP_EARLIER_DIRECTORIES)
  if(EXISTS "${record}")
    file(STRINGS "${record}" earlier)
  endif()
  set(looked "")
  set(created "")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    created_directories_whole_path("${file}" file)
    created_directories_parents("${file}" directories)
    foreach(directory IN LISTS directories)
      if(directory IN_LIST looked)
        break()
      endif()
      list(APPEND looked "${directory}")
      if(directory IN_LIST missing OR (directory IN_LIST earlier AND IS_DIRECTORY "${directory}"))
        list(APPEND created "${directory}")
      endif()
    endforeach()
  endforeach()
  # Deepest first, as uninstall takes them away: a directory sorts before
  # everything in it.
  list(SORT created ORDER DESCENDING)
  list(JOIN created "\n" lines)
  if(lines)
    string(APPEND lines "\n")
  endif()
  file(WRITE "${record}" "${lines}")
endfunction()
