# Release archives with CPack (cpack --config <build>/CPackConfig.cmake, or the
# 'package' target):
#   Linux    libzelquant1_<version>_<arch>.deb     the library and SONAME link
#            libzelquant-dev_<version>_<arch>.deb  header, link, CMake, pkg-config
#   Windows  zelquant-<version>-win32.zip / -win64.zip: the DLL, the header,
#            zelquant.def, the import library and README-Windows.md
# Include after every install() rule.
set(CPACK_PACKAGE_NAME zelquant)
set(CPACK_PACKAGE_VENDOR zelquant)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_zq_win win64)
  else()
    set(_zq_win win32)
  endif()
  # The README's Windows section, cut out of README.md at configure time.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  file(READ ${PROJECT_SOURCE_DIR}/README.md _zq_readme)
  string(FIND "${_zq_readme}" "\n## Windows" _zq_at)
  if(_zq_at LESS 0)
    message(WARNING "README.md has no '## Windows' section to put in the ZIP")
    set(_zq_win_doc "See README.md of zelquant ${PROJECT_VERSION}.\n")
  else()
    math(EXPR _zq_at "${_zq_at} + 1")
    string(SUBSTRING "${_zq_readme}" ${_zq_at} -1 _zq_win_doc)
    string(FIND "${_zq_win_doc}" "\n## " _zq_next)
    if(_zq_next GREATER 0)
      string(SUBSTRING "${_zq_win_doc}" 0 ${_zq_next} _zq_win_doc)
    endif()
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/README-Windows.md
    "# zelquant ${PROJECT_VERSION} (${_zq_win})\n\n${_zq_win_doc}\n")
  install(FILES ${PROJECT_BINARY_DIR}/README-Windows.md
    DESTINATION . COMPONENT runtime)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "zelquant-${PROJECT_VERSION}-${_zq_win}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_COMPONENTS_ALL runtime development)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zelquant developers <zelquant@localhost>")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Black-Scholes prices of European calls, bit for bit\n"
    "Four plain C functions (pdfN, cdfN_simple, bsc, bsc_testsum) that any host\n"
    "loads by name at run time.")
  set(_zq_runtime "libzelquant${PROJECT_VERSION_MAJOR}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${_zq_runtime})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # Depends on the libc6 that provides the libm symbols used (dpkg-shlibdeps);
  # shlibs and the ldconfig trigger for packages built against this one.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS_POLICY "=")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzelquant-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${_zq_runtime} (= ${PROJECT_VERSION})")
endif()

include(CPack)
