# Run by cpack after each format's packages are made (after
# deb-installed-size.cmake, which makes the .deb again), before it copies
# them where they go: writes SHA256SUMS there, in sha256sum's own format
# with the names alone, so that sha256sum -c SHA256SUMS checks them in that
# directory. The first format of a cpack run starts the file and each later
# one adds its packages: it lists what this run made, and no package that an
# earlier run left there.
get_property(started GLOBAL PROPERTY UTCSTAMP_SHA256SUMS_STARTED)
set(sums ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
if(NOT started)
  file(WRITE ${sums} "")
  set_property(GLOBAL PROPERTY UTCSTAMP_SHA256SUMS_STARTED ON)
endif()
foreach(package ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${package} NAME)
  file(SHA256 ${package} sum)
  file(APPEND ${sums} "${sum}  ${name}\n")
endforeach()
