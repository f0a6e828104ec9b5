# SPDX-License-Identifier: MIT
# Installation of the extended library zelquant_ext (src/ext), beside
# zelquant's (ZelquantInstall, which includes this file):
#   its library (the DLL on Windows), its header zelquant_ext.h;
#   on Linux, two components of its own, as the Debian packages split them:
#     ext_runtime      libzelquant_ext.so.1 and its SONAME link
#     ext_development  the header, the unversioned link, the CMake targets
#                      (zelquant::zelquant_ext, from find_package(zelquant 1
#                      CONFIG COMPONENTS ext)) and zelquant_ext.pc
#   on Windows the archive's runtime and development, as zelquant's.
if(WIN32)
  set(_zq_ext_runtime runtime)
  set(_zq_ext_development development)
else()
  set(_zq_ext_runtime ext_runtime)
  set(_zq_ext_development ext_development)
endif()

install(TARGETS zelquant_ext EXPORT zelquantExtTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT ${_zq_ext_runtime} NAMELINK_COMPONENT ${_zq_ext_development}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${_zq_ext_runtime}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${_zq_ext_development})
install(FILES ${PROJECT_SOURCE_DIR}/include/zelquant_ext.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${_zq_ext_development})
if(WIN32)
  return()
endif()

# Its own file of targets, read by zelquantConfig.cmake where it is installed:
# the zelquant package without the extended library still loads.
install(EXPORT zelquantExtTargets
  NAMESPACE zelquant::
  DESTINATION ${ZELQUANT_INSTALL_CMAKEDIR}
  COMPONENT ext_development)

configure_file(${CMAKE_CURRENT_LIST_DIR}/zelquant_ext.pc.in
  ${PROJECT_BINARY_DIR}/zelquant_ext.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelquant_ext.pc
  DESTINATION ${_zq_pcdir} COMPONENT ext_development)
