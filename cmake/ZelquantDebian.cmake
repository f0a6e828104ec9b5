# SPDX-License-Identifier: MIT
# The Debian packages, as CPack's DEB generator makes them:
#   libzelquant<major>  the library and its SONAME link, shlibs, an ldconfig trigger
#   libzelquant-dev     header, unversioned link, CMake package, zelquant.pc
#   libzelquant-ext<major>  the extended library (puts, Greeks, implied
#                       volatility, arrays) and its SONAME link
#   libzelquant-ext-dev its header, unversioned link, CMake targets,
#                       zelquant_ext.pc
# Each carries /usr/share/doc/<package>/copyright (machine-readable, from
# LICENSE) and changelog.gz; the library directory is Debian's multiarch one
# (ZelquantInstallDirs). Included by ZelquantPackaging before include(CPack).
set(ZELQUANT_PACKAGE_MAINTAINER "The zelquant authors <zelquant@example.org>"
  CACHE STRING "Maintainer field of the Debian packages and their changelog")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development ext_runtime ext_development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELQUANT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package's description starts with its own synopsis line; an empty
# summary keeps CPack from putting the same line in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
# (CPack indents every line and writes an empty one as " .".)
set(_zq_about
  "zelquant prices European call options by the Black-Scholes formula. Four\n"
  "plain C functions (pdfN, cdfN_simple, bsc, bsc_testsum) that any host loads\n"
  "by name at run time give the same result, bit for bit, on every call.\n\n")
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Black-Scholes prices of European calls, bit for bit\n" ${_zq_about}
  "This package holds the shared library.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Black-Scholes prices of European calls - development files\n" ${_zq_about}
  "This package holds the C header, the CMake package and the pkg-config file.")

set(_zq_runtime "libzelquant${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${_zq_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Depends on the libc6 that provides the libm symbols used (dpkg-shlibdeps);
# shlibs for packages built against this one: "libzelquant1 (>= version)",
# so that a later release of the same SONAME upgrades the library without
# removing what was built against an earlier one.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzelquant-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${_zq_runtime} (= ${PROJECT_VERSION})")

string(CONCAT CPACK_DEBIAN_EXT_RUNTIME_DESCRIPTION
  "Black-Scholes puts, Greeks and implied volatility, bit for bit\n" ${_zq_about}
  "This package holds the extended library beside it: puts, the five Greeks,\n"
  "the implied volatility and the array forms, from the same kernels.")
string(CONCAT CPACK_DEBIAN_EXT_DEVELOPMENT_DESCRIPTION
  "Black-Scholes puts, Greeks and implied volatility - development files\n" ${_zq_about}
  "This package holds the extended library's C header, CMake targets and\n"
  "pkg-config file.")
set(_zq_ext_runtime "libzelquant-ext${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_EXT_RUNTIME_PACKAGE_NAME ${_zq_ext_runtime})
set(CPACK_DEBIAN_EXT_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_EXT_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_EXT_DEVELOPMENT_PACKAGE_NAME libzelquant-ext-dev)
set(CPACK_DEBIAN_EXT_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_EXT_DEVELOPMENT_PACKAGE_DEPENDS
  "${_zq_ext_runtime} (= ${PROJECT_VERSION}), libzelquant-dev (= ${PROJECT_VERSION})")

# ldconfig runs by dpkg's trigger, once per dpkg run, not by maintainer
# scripts (which ZelquantDebianPostBuild takes out of what CPack makes).
set(_zq_control ${PROJECT_BINARY_DIR}/debian-control)
file(WRITE ${_zq_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${_zq_control}/triggers)
set(CPACK_DEBIAN_EXT_RUNTIME_PACKAGE_CONTROL_EXTRA ${_zq_control}/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZelquantDebianPostBuild.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# /usr/share/doc/<package>/copyright in the machine-readable format, the
# licence text taken from LICENSE; changelog.gz (a native package: the
# version has no Debian revision), compressed without a time stamp.
include(ZelquantLicense)
set(_zq_license_text "")
foreach(_line IN LISTS ZELQUANT_LICENSE_BODY)
  if(_line STREQUAL "")
    string(APPEND _zq_license_text " .\n")
  else()
    string(APPEND _zq_license_text " ${_line}\n")
  endif()
endforeach()
string(TIMESTAMP _zq_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_zq_doc ${PROJECT_BINARY_DIR}/debian-doc)
file(WRITE ${_zq_doc}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n\n"
  "Files: *\nCopyright: ${ZELQUANT_COPYRIGHT}\nLicense: Expat\n${_zq_license_text}")
file(WRITE ${_zq_doc}/changelog
  "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${ZELQUANT_PACKAGE_MAINTAINER}  ${_zq_date}\n")
find_program(ZELQUANT_GZIP gzip REQUIRED)
execute_process(COMMAND ${ZELQUANT_GZIP} -9nf ${_zq_doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
foreach(_component runtime development ext_runtime ext_development)
  string(TOUPPER ${_component} _upper)
  install(FILES ${_zq_doc}/copyright ${_zq_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${_upper}_PACKAGE_NAME}
    COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()
