# The PE module zelquant.dll (32-bit and 64-bit Windows, mingw-w64).
#
# zelquant_windows_module(<target> <kernels>): links <target> from the objects
# of <kernels> and the entry routine:
# - exports come from src/module/zelquant.def: plain names at fixed ordinals;
# - the entry routine is the library's own (src/module/dllmain.cpp) and nothing
#   of the C runtime is linked: no msvcrt.dll, libgcc_s, libstdc++ or
#   libwinpthread, and no import at all beyond what the code calls;
# - 32-bit: __stdcall exports, no assumption that a host keeps the stack
#   16-byte aligned, and an import library for __stdcall callers;
# - ASLR (dynamic base, high-entropy on 64-bit) and DEP (NX compatible).
#
# zelquant_add_binary_checks(<target>): the test that reads the built DLL with
# the toolchain's objdump (tests/binary/check_pe.py).
include(ZelquantExports)

function(zelquant_windows_module target kernels)
  set(_module_dir ${PROJECT_SOURCE_DIR}/src/module)
  target_sources(${target} PRIVATE ${_module_dir}/dllmain.cpp ${ZELQUANT_DEF_FILE})
  # Code for a module without the C runtime: no stack protector (its guard
  # lives in the runtime), no unwind tables (nothing unwinds through it).
  set(_codegen -fno-stack-protector -fno-asynchronous-unwind-tables)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # A 32-bit host may call with the stack aligned to 4 bytes only.
    list(APPEND _codegen -mincoming-stack-boundary=2)
  endif()
  foreach(_t IN ITEMS ${target} ${kernels})
    target_compile_options(${_t} PRIVATE ${_codegen})
    target_compile_definitions(${_t} PRIVATE WIN32_LEAN_AND_MEAN)
  endforeach()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME zelquant
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  target_link_options(${target} PRIVATE
    -nostdlib -static
    "LINKER:--enable-stdcall-fixup"
    "LINKER:--dynamicbase"
    "LINKER:--nxcompat"
    "LINKER:--no-insert-timestamp")
  target_link_libraries(${target} PRIVATE gcc)

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The import library maps the decorated names a __stdcall caller
    # references (_bsc@40) to the plain exported names (bsc).
    set(_implib_def ${_module_dir}/zelquant-x86-implib.def)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${_implib_def}
              --dllname zelquant.dll --output-lib $<TARGET_LINKER_FILE:${target}>
      COMMENT "Import library for the __stdcall exports of zelquant.dll"
      VERBATIM)
  else()
    target_link_options(${target} PRIVATE "LINKER:--high-entropy-va")
  endif()
endfunction()

function(zelquant_add_binary_checks target)
  zelquant_add_python_test(binary.pe_exports ${PROJECT_SOURCE_DIR}/tests/binary/check_pe.py
    --objdump ${CMAKE_OBJDUMP} --def ${ZELQUANT_DEF_FILE}
    --implib-def ${PROJECT_SOURCE_DIR}/src/module/zelquant-x86-implib.def
    $<TARGET_FILE:${target}>)
endfunction()
