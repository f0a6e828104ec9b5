# SPDX-License-Identifier: MIT
# Release archives with CPack (cpack --config <build>/CPackConfig.cmake, or the
# 'package' target):
#   Linux    the Debian packages (ZelquantDebian.cmake)
#   Windows  zelquant-<version>-win32.zip / -win64.zip (ZelquantWindowsZip.cmake)
# Include after every install() rule.
set(CPACK_PACKAGE_NAME zelquant)
set(CPACK_PACKAGE_VENDOR "The zelquant authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  include(ZelquantWindowsZip)
else()
  include(ZelquantDebian)
endif()

include(CPack)
