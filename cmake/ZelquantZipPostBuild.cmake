# SPDX-License-Identifier: MIT
# CPack post-build script of the Windows ZIPs (CPACK_POST_BUILD_SCRIPTS): the
# same bytes from every build of a commit (scripts/normalize_archive.py).
foreach(_zip IN LISTS CPACK_PACKAGE_FILES)
  if(_zip MATCHES "\\.zip$")
    execute_process(COMMAND ${CPACK_ZELQUANT_PYTHON} ${CPACK_ZELQUANT_NORMALIZE}
      ${CPACK_ZELQUANT_SOURCE_DATE_EPOCH} ${_zip} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
