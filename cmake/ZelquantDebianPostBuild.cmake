# SPDX-License-Identifier: MIT
# CPack post-build script of the Debian packages (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package with a shared library in /usr/lib/... postinst and
# postrm scripts that call ldconfig; the runtime package has dpkg's ldconfig
# trigger instead, so the scripts are taken out. Every package is rebuilt by
# dpkg-deb from the same files, control data, shlibs and trigger, each file
# dated CPACK_ZELQUANT_SOURCE_DATE_EPOCH (ZelquantReproducible.cmake), which
# dpkg-deb also gives the archive's members: the same bytes from every build
# of a commit.
find_program(_zq_dpkg_deb dpkg-deb REQUIRED)
find_program(_zq_touch touch REQUIRED)
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZELQUANT_SOURCE_DATE_EPOCH})
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_tree ${_deb}.tree)
  file(REMOVE_RECURSE ${_tree})
  execute_process(COMMAND ${_zq_dpkg_deb} --raw-extract ${_deb} ${_tree} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${_tree}/DEBIAN/triggers)
    file(REMOVE ${_tree}/DEBIAN/postinst ${_tree}/DEBIAN/postrm)
  endif()
  file(GLOB_RECURSE _zq_paths LIST_DIRECTORIES true ${_tree}/*)
  execute_process(COMMAND ${_zq_touch} --no-dereference --date=@${CPACK_ZELQUANT_SOURCE_DATE_EPOCH}
    ${_tree} ${_zq_paths} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${_zq_dpkg_deb} --root-owner-group --build ${_tree} ${_deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${_tree})
endforeach()
