# SPDX-License-Identifier: MIT
# Reads LICENSE, the one copy of the licence text, for what the packages carry:
#   ZELQUANT_COPYRIGHT        the holder line, "2026 The zelquant authors"
#   ZELQUANT_AUTHORS          the holder without the years
#   ZELQUANT_LICENSE_BODY     the text after the copyright line, as a list of
#                             lines (an empty element for a blank line)
include_guard(GLOBAL)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _zq_license)
if(NOT _zq_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by the terms")
endif()
set(ZELQUANT_COPYRIGHT "${CMAKE_MATCH_1}")
set(_zq_body "${CMAKE_MATCH_2}")
string(REGEX REPLACE "^[0-9, -]+" "" ZELQUANT_AUTHORS "${ZELQUANT_COPYRIGHT}")
string(REPLACE ";" "\\;" _zq_body "${_zq_body}")
string(REPLACE "\n" ";" ZELQUANT_LICENSE_BODY "${_zq_body}")
