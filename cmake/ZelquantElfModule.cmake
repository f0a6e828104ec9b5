# SPDX-License-Identifier: MIT
# The ELF shared library libzelquant.so (Linux and other ELF systems).
#
# zelquant_elf_module(<target> <kernels> [DEF <def>]): links <target> from the
# objects of <kernels>:
# - the dynamic symbol table holds exactly the exports of zelquant.def (or
#   <def>; a version script made from it); everything else stays local;
# - no undefined symbol left, only the libraries used recorded as needed;
# - full RELRO with every symbol bound at load time, a non-executable stack;
# - no start files: the library has no constructor, destructor or load
#   callback, so it needs no _init, _fini or init arrays.
#
# zelquant_add_binary_checks(<target>): the test that reads the built file with
# the toolchain's nm and objdump (tests/binary/check_elf.py).
include(ZelquantExports)

function(zelquant_elf_module target kernels)
  cmake_parse_arguments(PARSE_ARGV 2 _zq "" "DEF" "")
  if(NOT _zq_DEF)
    set(_zq_DEF ${ZELQUANT_DEF_FILE})
  endif()
  set_target_properties(${kernels} PROPERTIES POSITION_INDEPENDENT_CODE ON)

  zelquant_exports(_names ${_zq_DEF})
  list(JOIN _names ";\n    " _globals)
  get_filename_component(_def_name ${_zq_DEF} NAME)
  set(_map ${PROJECT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${_map} CONTENT [=[
/* Linker version script of lib${target}.so, made from ${_def_name}: the
   exports are the whole dynamic symbol table; everything else stays local.
   No version node, so the names appear exactly as spelled. */
{
  global:
    ${_globals};
  local:
    *;
};
]=])
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${_map}"
    "LINKER:--no-undefined"
    "LINKER:--as-needed"
    "LINKER:-z,relro,-z,now"
    "LINKER:-z,noexecstack"
    -nostartfiles)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_map})
  target_link_libraries(${target} PRIVATE m)
  if(ZELQUANT_OWN_LIBM)
    # With its own exp and log the library calls nothing of the C library;
    # it still names it, as every Debian shared library does (lintian:
    # shared-library-lacks-prerequisites).
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
  endif()
endfunction()

# zelquant_add_binary_checks(<target> [NAME <name>]): for the library of
# src/module/<name>.def (zelquant by default; the extended library's test is
# named binary.<name>.elf_exports).
function(zelquant_add_binary_checks target)
  cmake_parse_arguments(PARSE_ARGV 1 _zq "" "NAME" "")
  set(_test binary.elf_exports)
  set(_zq_DEF ${ZELQUANT_DEF_FILE})
  if(_zq_NAME)
    set(_test binary.${_zq_NAME}.elf_exports)
    set(_zq_DEF ${PROJECT_SOURCE_DIR}/src/module/${_zq_NAME}.def)
  endif()
  set(_options "")
  if(ZELQUANT_OWN_LIBM)
    list(APPEND _options --own-libm)
  elseif(ZELQUANT_LIBM_ENTRY_POINTS)
    list(APPEND _options --entry-points)
  endif()
  zelquant_add_python_test(${_test} ${PROJECT_SOURCE_DIR}/tests/binary/check_elf.py
    --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP} --def ${_zq_DEF}
    $<TARGET_FILE:${target}> $<TARGET_SONAME_FILE_NAME:${target}> ${_options})
endfunction()
