# SPDX-License-Identifier: MIT
# The Windows archive, zelquant-<version>-win32.zip or -win64.zip: what a
# spreadsheet, C#, Python or C user needs, and nothing else.
#   bin/zelquant.dll                 the library, with its version resource
#   include/zelquant.h               the C header
#   lib/libzelquant.dll.a            import library for MinGW (gcc, clang)
#   lib/zelquant.lib                 import library for MSVC (cl, clang-cl)
#   zelquant.bas                     the VBA module
#   README.txt                       for this archive (docs/README-Windows.txt.in):
#                                    plain text with Windows line ends, which
#                                    Notepad and every viewer opens
#   LICENSE
# Included by ZelquantPackaging before include(CPack).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZELQUANT_WIN win64)
  set(ZELQUANT_BITS 64)
  set(ZELQUANT_OTHER_WIN win32)
  set(ZELQUANT_OTHER_BITS 32)
  set(ZELQUANT_NET_PLATFORM x64)
  set(ZELQUANT_CONVENTION "They use the x64 calling convention, as every 64-bit \
Windows program does.")
  set(ZELQUANT_CTYPES_NOTE "")
else()
  set(ZELQUANT_WIN win32)
  set(ZELQUANT_BITS 32)
  set(ZELQUANT_OTHER_WIN win64)
  set(ZELQUANT_OTHER_BITS 64)
  set(ZELQUANT_NET_PLATFORM x86)
  set(ZELQUANT_CONVENTION "They are __stdcall (WINAPI), the
convention in which VBA's Declare, C#'s CallingConvention.Winapi and ctypes'
WinDLL call; the names are exported plain, without _ or @40.")
  set(ZELQUANT_CTYPES_NOTE "
WinDLL is the loader for __stdcall functions: CDLL would leave the arguments
on the stack.")
endif()
set(ZELQUANT_ZIP_NAME "zelquant-${PROJECT_VERSION}-${ZELQUANT_WIN}")
# Windows line ends throughout, also in the lines the variables above bring.
file(READ ${PROJECT_SOURCE_DIR}/docs/README-Windows.txt.in _zq_readme)
string(CONFIGURE "${_zq_readme}" _zq_readme @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/zip/README.txt CONTENT "${_zq_readme}" @ONLY
  NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/docs/README-Windows.txt.in)
install(FILES
  ${PROJECT_BINARY_DIR}/zip/README.txt
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/examples/vba/zelquant.bas
  DESTINATION . COMPONENT runtime)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${ZELQUANT_ZIP_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL runtime development)
# The archive rewritten with its members in name order, each dated
# ZELQUANT_SOURCE_DATE_EPOCH (scripts/normalize_archive.py): the same bytes
# from every build of a commit.
set(CPACK_ZELQUANT_PYTHON ${Python3_EXECUTABLE})
set(CPACK_ZELQUANT_NORMALIZE ${PROJECT_SOURCE_DIR}/scripts/normalize_archive.py)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZelquantZipPostBuild.cmake)
