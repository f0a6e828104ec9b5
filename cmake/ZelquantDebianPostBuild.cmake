# SPDX-License-Identifier: MIT
# CPack post-build script of the Debian packages (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package with a shared library in /usr/lib/... postinst and
# postrm scripts that call ldconfig; the runtime package has dpkg's ldconfig
# trigger instead, so the scripts are taken out and the package rebuilt from
# the same files, control data, shlibs and trigger.
find_program(_zq_dpkg_deb dpkg-deb REQUIRED)
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_tree ${_deb}.tree)
  file(REMOVE_RECURSE ${_tree})
  execute_process(COMMAND ${_zq_dpkg_deb} --raw-extract ${_deb} ${_tree} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${_tree}/DEBIAN/triggers)
    file(REMOVE ${_tree}/DEBIAN/postinst ${_tree}/DEBIAN/postrm)
    execute_process(COMMAND ${_zq_dpkg_deb} --root-owner-group --build ${_tree} ${_deb}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${_tree})
endforeach()
