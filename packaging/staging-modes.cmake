# Run by cpack once it has installed the files to package and before it
# packs them: gives every directory of the staging tree the mode 755 that
# the packages record for it, whatever the umask it was made under. The
# files take the modes that the install gives them.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(directories ${CPACK_TEMPORARY_DIRECTORY})
foreach(entry ${entries})
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    list(APPEND directories ${entry})
  endif()
endforeach()
file(CHMOD ${directories} PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
