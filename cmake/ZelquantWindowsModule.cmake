# SPDX-License-Identifier: MIT
# The PE module zelquant.dll (32-bit and 64-bit Windows, mingw-w64).
#
# zelquant_windows_module(<target> <kernels> [NAME <name>]): links <target>
# from the objects of <kernels> and the entry routine into <name>.dll
# (zelquant.dll by default; zelquant_ext.dll, the extended library, takes
# src/module/<name>.def, <name>-x86-implib.def and <name>.rc.in):
# - exports come from src/module/zelquant.def: plain names at fixed ordinals;
# - the entry routine is the library's own (src/module/dllmain.cpp) and nothing
#   of the C runtime is linked: no msvcrt.dll, libgcc_s, libstdc++ or
#   libwinpthread, and no import at all beyond what the code calls;
# - 32-bit: __stdcall exports, no assumption that a host keeps the stack
#   16-byte aligned, and an import library for __stdcall callers;
# - ASLR (dynamic base, high-entropy on 64-bit) and DEP (NX compatible);
# - a version resource (src/module/zelquant.rc.in): version from project(),
#   description, copyright and licence from LICENSE;
# - two import libraries in lib/: libzelquant.dll.a for MinGW (dlltool) and
#   zelquant.lib for MSVC and clang-cl (llvm-dlltool).
#
# zelquant_add_binary_checks(<target>): the tests that read the built DLL:
# its tables with the toolchain's objdump (tests/binary/check_pe.py), its
# version resource, and a program for the MSVC target linked by lld-link
# against zelquant.lib.
include(ZelquantExports)
include(ZelquantLicense)
enable_language(RC)
find_program(ZELQUANT_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

function(zelquant_windows_module target kernels)
  cmake_parse_arguments(PARSE_ARGV 2 _zq "" "NAME" "")
  if(NOT _zq_NAME)
    set(_zq_NAME zelquant)
  endif()
  set(_module_dir ${PROJECT_SOURCE_DIR}/src/module)
  set(_def ${_module_dir}/${_zq_NAME}.def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZELQUANT_BITS 64)
    set(_machine i386:x86-64)
    set(_implib_def ${_def})
    set(_kill_at "")
  else()
    set(ZELQUANT_BITS 32)
    set(_machine i386)
    # The import libraries map the decorated names a __stdcall caller
    # references (_bsc@40) to the plain exported names (bsc).
    set(_implib_def ${_module_dir}/${_zq_NAME}-x86-implib.def)
    set(_kill_at --kill-at)
  endif()
  configure_file(${_module_dir}/${_zq_NAME}.rc.in ${PROJECT_BINARY_DIR}/${_zq_NAME}.rc @ONLY)
  target_sources(${target} PRIVATE ${_module_dir}/dllmain.cpp ${_def}
                                   ${PROJECT_BINARY_DIR}/${_zq_NAME}.rc)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # The stack probe of frames larger than a page, with its unwind data.
    target_sources(${target} PRIVATE ${_module_dir}/stack_probe_x64.cpp)
  endif()
  # Code for a module without the C runtime: no stack protector (its guard
  # lives in the runtime). 64-bit: the unwind tables of every function (.pdata
  # and .xdata, no handlers), which an exception raised inside an export, a
  # debugger or a profiler needs to walk the stack through it. 32-bit Windows
  # unwinds by the chain of handlers on the stack, so DWARF tables would only
  # take space there.
  set(_codegen -fno-stack-protector)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # A 32-bit host may call with the stack aligned to 4 bytes only.
    list(APPEND _codegen -fno-asynchronous-unwind-tables -mincoming-stack-boundary=2)
  endif()
  foreach(_t IN ITEMS ${target} ${kernels})
    target_compile_options(${_t} PRIVATE ${_codegen})
    target_compile_definitions(${_t} PRIVATE WIN32_LEAN_AND_MEAN)
  endforeach()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${_zq_NAME}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  target_link_options(${target} PRIVATE
    -nostdlib -static
    "LINKER:--enable-stdcall-fixup"
    "LINKER:--dynamicbase"
    "LINKER:--nxcompat"
    "LINKER:--no-insert-timestamp")
  target_link_libraries(${target} PRIVATE gcc)

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Run where the library goes, named without a directory: dlltool makes
    # its symbols' names from the output's path, which must not depend on
    # where the tree is.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${_implib_def}
              --dllname ${_zq_NAME}.dll --output-lib $<TARGET_LINKER_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
      COMMENT "MinGW import library for the __stdcall exports of ${_zq_NAME}.dll"
      VERBATIM)
  else()
    target_link_options(${target} PRIVATE "LINKER:--high-entropy-va")
  endif()

  set(_msvc_implib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${_zq_NAME}.lib)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZELQUANT_LLVM_DLLTOOL} -m ${_machine} ${_kill_at} -d ${_implib_def}
            -D ${_zq_NAME}.dll -l ${_msvc_implib}
    COMMENT "MSVC import library of ${_zq_NAME}.dll"
    BYPRODUCTS ${_msvc_implib}
    VERBATIM)
  set_property(TARGET ${target} PROPERTY ZELQUANT_MSVC_IMPLIB ${_msvc_implib})
  install(FILES ${_msvc_implib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endfunction()

# zelquant_add_binary_checks(<target> [NAME <name>]): for <name>.dll (the
# extended library's tests are named binary.<name>.*); the MSVC import library
# is linked against for zelquant.dll only.
function(zelquant_add_binary_checks target)
  cmake_parse_arguments(PARSE_ARGV 1 _zq "" "NAME" "")
  set(_prefix binary)
  if(_zq_NAME)
    set(_prefix binary.${_zq_NAME})
  else()
    set(_zq_NAME zelquant)
  endif()
  zelquant_add_python_test(${_prefix}.pe_exports ${PROJECT_SOURCE_DIR}/tests/binary/check_pe.py
    --objdump ${CMAKE_OBJDUMP} --def ${PROJECT_SOURCE_DIR}/src/module/${_zq_NAME}.def
    --implib-def ${PROJECT_SOURCE_DIR}/src/module/${_zq_NAME}-x86-implib.def
    $<TARGET_FILE:${target}>)
  zelquant_add_python_test(${_prefix}.pe_version ${PROJECT_SOURCE_DIR}/tests/binary/check_pe_version.py
    $<TARGET_FILE:${target}> ${PROJECT_VERSION})
  if(NOT _zq_NAME STREQUAL "zelquant")
    return()
  endif()

  # The MSVC import library: a program built for the MSVC target links with
  # lld-link against it and imports the four plain names; where Wine runs it,
  # it also gets the right results.
  find_program(ZQ_CLANG NAMES clang clang-14 NO_CMAKE_FIND_ROOT_PATH)
  find_program(ZQ_LLD_LINK NAMES lld-link lld-link-14 NO_CMAKE_FIND_ROOT_PATH)
  if(ZQ_CLANG AND ZQ_LLD_LINK)
    zelquant_add_python_test(binary.msvc_import_library
      ${PROJECT_SOURCE_DIR}/tests/windows/check_msvc_implib.py
      --clang ${ZQ_CLANG} --lld-link ${ZQ_LLD_LINK} --dlltool ${ZELQUANT_LLVM_DLLTOOL}
      --objdump ${CMAKE_OBJDUMP} --include ${PROJECT_SOURCE_DIR}/include
      --implib $<TARGET_PROPERTY:${target},ZELQUANT_MSVC_IMPLIB>
      --dll $<TARGET_FILE:${target}> --work ${CMAKE_CURRENT_BINARY_DIR}/msvc-link
      --run ${CMAKE_CROSSCOMPILING_EMULATOR})
  else()
    message(WARNING "clang or lld-link not found: the MSVC import library is not tested")
  endif()
endfunction()
