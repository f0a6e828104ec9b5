# SPDX-License-Identifier: MIT
# The ELF shared library libzelquant.so (Linux and other ELF systems).
#
# zelquant_elf_module(<target> <kernels>): links <target> from the objects of
# <kernels>:
# - the dynamic symbol table holds exactly the exports of zelquant.def (a
#   version script made from it); everything else stays local;
# - no undefined symbol left, only the libraries used recorded as needed;
# - full RELRO with every symbol bound at load time, a non-executable stack;
# - no start files: the library has no constructor, destructor or load
#   callback, so it needs no _init, _fini or init arrays.
#
# zelquant_add_binary_checks(<target>): the test that reads the built file with
# the toolchain's nm and objdump (tests/binary/check_elf.py).
include(ZelquantExports)

function(zelquant_elf_module target kernels)
  set_target_properties(${kernels} PROPERTIES POSITION_INDEPENDENT_CODE ON)

  zelquant_exports(_names)
  list(JOIN _names ";\n    " _globals)
  set(_map ${PROJECT_BINARY_DIR}/zelquant.map)
  file(CONFIGURE OUTPUT ${_map} CONTENT [=[
/* Linker version script of libzelquant.so, made from zelquant.def: the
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

function(zelquant_add_binary_checks target)
  set(_options "")
  if(ZELQUANT_OWN_LIBM)
    list(APPEND _options --own-libm)
  elseif(ZELQUANT_LIBM_ENTRY_POINTS)
    list(APPEND _options --entry-points)
  endif()
  zelquant_add_python_test(binary.elf_exports ${PROJECT_SOURCE_DIR}/tests/binary/check_elf.py
    --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP} --def ${ZELQUANT_DEF_FILE}
    $<TARGET_FILE:${target}> $<TARGET_SONAME_FILE_NAME:${target}> ${_options})
endfunction()
