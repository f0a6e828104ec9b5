# zelquant_windows_module(<target>): makes the shared library zelquant.dll.
#
# - exports come from src/module/zelquant.def: plain names at fixed ordinals;
# - the entry routine is the library's own (src/module/dllmain.cpp) and nothing
#   of the C runtime is linked: no msvcrt.dll, libgcc_s, libstdc++ or
#   libwinpthread, and no import at all beyond what the code calls;
# - exp and log are the library's own SSE2 versions (ZQ_OWN_LIBM);
# - 32-bit: __stdcall exports, SSE2 arithmetic, no assumption that a host
#   keeps the stack 16-byte aligned;
# - ASLR (dynamic base, high-entropy on 64-bit) and DEP (NX compatible);
# - a version resource (src/module/zelquant.rc.in): version from project(),
#   description, copyright and licence from LICENSE;
# - two import libraries: libzelquant.dll.a for MinGW (dlltool) and
#   zelquant.lib for MSVC and clang-cl (llvm-dlltool), both in lib/.
enable_language(RC)
include(ZelquantLicense)
find_program(ZELQUANT_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

function(zelquant_windows_module target)
  set(_module_dir ${PROJECT_SOURCE_DIR}/src/module)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZELQUANT_BITS 64)
    set(_machine i386:x86-64)
    set(_implib_def ${_module_dir}/zelquant.def)
    set(_kill_at "")
  else()
    set(ZELQUANT_BITS 32)
    set(_machine i386)
    # The import libraries map the decorated names a __stdcall caller
    # references (_bsc@40) to the plain exported names (bsc).
    set(_implib_def ${_module_dir}/zelquant-x86-implib.def)
    set(_kill_at --kill-at)
  endif()
  configure_file(${_module_dir}/zelquant.rc.in ${PROJECT_BINARY_DIR}/zelquant.rc @ONLY)
  target_sources(${target} PRIVATE ${_module_dir}/dllmain.cpp ${_module_dir}/zelquant.def
                                   ${PROJECT_BINARY_DIR}/zelquant.rc)
  target_compile_definitions(${target} PRIVATE ZQ_OWN_LIBM WIN32_LEAN_AND_MEAN)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME zelquant
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  target_compile_options(${target} PRIVATE -fno-stack-protector -fno-asynchronous-unwind-tables)
  target_link_options(${target} PRIVATE
    -nostdlib -static
    "LINKER:--enable-stdcall-fixup"
    "LINKER:--dynamicbase"
    "LINKER:--nxcompat"
    "LINKER:--no-insert-timestamp")
  target_link_libraries(${target} PRIVATE gcc)

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse -mincoming-stack-boundary=2)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${_implib_def}
              --dllname zelquant.dll --output-lib $<TARGET_LINKER_FILE:${target}>
      COMMENT "MinGW import library for the __stdcall exports of zelquant.dll"
      VERBATIM)
  else()
    target_link_options(${target} PRIVATE "LINKER:--high-entropy-va")
  endif()

  set(_msvc_implib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/zelquant.lib)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZELQUANT_LLVM_DLLTOOL} -m ${_machine} ${_kill_at} -d ${_implib_def}
            -D zelquant.dll -l ${_msvc_implib}
    COMMENT "MSVC import library of zelquant.dll"
    BYPRODUCTS ${_msvc_implib}
    VERBATIM)
  set_property(TARGET ${target} PROPERTY ZELQUANT_MSVC_IMPLIB ${_msvc_implib})
  install(FILES ${_msvc_implib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endfunction()
