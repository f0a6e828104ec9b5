# SPDX-License-Identifier: MIT
# Installation: the header, the shared library with its SONAME links, a CMake
# package (find_package(zelquant 1 CONFIG) -> zelquant::zelquant) and a
# pkg-config file. Two components, as the Debian packages split them:
#   runtime      the library file and its SONAME link (the DLL on Windows)
#   development  header, unversioned link or import libraries, CMake package
#                and pkg-config file (not on Windows)
# The version is the project's, from the root CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(ZELQUANT_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zelquant"
  CACHE STRING "Where the CMake package files go, relative to the prefix")

install(TARGETS zelquant EXPORT zelquantTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/zelquant.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
set(_zq_pcdir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(WIN32)
  include(ZelquantExtInstall)
  # The Windows archive holds the DLL, the header, the import libraries and
  # the files ZelquantWindowsZip adds: no CMake package or pkg-config file.
  return()
endif()

install(EXPORT zelquantTargets
  NAMESPACE zelquant::
  DESTINATION ${ZELQUANT_INSTALL_CMAKEDIR}
  COMPONENT development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/zelquantConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zelquantConfig.cmake
  INSTALL_DESTINATION ${ZELQUANT_INSTALL_CMAKEDIR})
# 1.x promises the same four functions with the same results: any 1.y will do
# for a consumer asking for 1.x; a 32-bit consumer never takes a 64-bit build.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/zelquantConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/zelquantConfig.cmake
  ${PROJECT_BINARY_DIR}/zelquantConfigVersion.cmake
  DESTINATION ${ZELQUANT_INSTALL_CMAKEDIR}
  COMPONENT development)

# pkg-config: paths relative to the .pc file's own directory, so the installed
# tree can be moved (and installed with --prefix) without regenerating it.
if(IS_ABSOLUTE "${_zq_pcdir}")
  set(ZELQUANT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZELQUANT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ZELQUANT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _zq_up "/root/${_zq_pcdir}" "/root")
  string(REGEX REPLACE "/$" "" _zq_up "${_zq_up}")
  set(ZELQUANT_PC_PREFIX "\${pcfiledir}/${_zq_up}")
  set(ZELQUANT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ZELQUANT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelquant.pc.in
  ${PROJECT_BINARY_DIR}/zelquant.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelquant.pc
  DESTINATION ${_zq_pcdir} COMPONENT development)

include(ZelquantExtInstall)
