# SPDX-License-Identifier: MIT
# zelquant_exports(<out_var> [<def>]): the exported function names, in
# ordinal order, as src/module/zelquant.def (or <def>, zelquant_ext.def for the
# extended library) lists them. The .def is the one list of exports of its
# library: the ELF version script, the WebAssembly export list and the binary
# checks are all made from it.
set(ZELQUANT_DEF_FILE ${PROJECT_SOURCE_DIR}/src/module/zelquant.def)
set(ZELQUANT_EXT_DEF_FILE ${PROJECT_SOURCE_DIR}/src/module/zelquant_ext.def)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ZELQUANT_DEF_FILE} ${ZELQUANT_EXT_DEF_FILE})

function(zelquant_exports out_var)
  set(_def ${ZELQUANT_DEF_FILE})
  if(ARGC GREATER 1)
    set(_def ${ARGV1})
  endif()
  file(STRINGS ${_def} _lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
  set(_names "")
  set(_expected 1)
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)" _ "${_line}")
    if(NOT CMAKE_MATCH_2 EQUAL _expected)
      message(FATAL_ERROR "${_def}: ${CMAKE_MATCH_1} has ordinal "
                          "${CMAKE_MATCH_2}; ordinals run 1, 2, ... in order")
    endif()
    list(APPEND _names ${CMAKE_MATCH_1})
    math(EXPR _expected "${_expected} + 1")
  endforeach()
  if(NOT _names)
    message(FATAL_ERROR "${_def} lists no exports")
  endif()
  set(${out_var} ${_names} PARENT_SCOPE)
endfunction()
