# SPDX-License-Identifier: MIT
# The WebAssembly modules (Emscripten, standalone).
#
# zelquant_wasm_module(<target> KERNELS <objects> OUTPUT <file> VARIABLE <var>
#                      EXPORTS <names>... [SOURCES <files>...] [PAGES <n>]
#                      [EXPORT_MEMORY]):
# <target> builds ${PROJECT_BINARY_DIR}/<file> (its path in the cache
# variable <var>) from the objects of the object library <objects> and
# <SOURCES>, compiled as the kernels are: a module that exports the functions
# <names> and nothing else (and its memory, with EXPORT_MEMORY), and imports
# nothing. Its memory is <PAGES> pages of 64 KiB (1 by default), with a
# 16 KiB stack; no heap, no growth.
#
# zelquant_add_binary_checks(<target>): the test that reads the module's
# export, import and type sections and its disassembly (wasm-objdump):
# tests/wasm/module.test.mjs.
find_program(ZQ_WASM_METADCE wasm-metadce REQUIRED)
find_program(ZQ_WASM_OPT wasm-opt REQUIRED)

function(zelquant_wasm_module target)
  cmake_parse_arguments(PARSE_ARGV 1 _zq "EXPORT_MEMORY" "KERNELS;OUTPUT;VARIABLE;PAGES" "EXPORTS;SOURCES")
  if(NOT _zq_PAGES)
    set(_zq_PAGES 1)
  endif()
  math(EXPR _memory "${_zq_PAGES} * 65536")
  get_filename_component(_stem ${_zq_OUTPUT} NAME_WE)
  set(_dir ${PROJECT_BINARY_DIR}/module)

  # The module as Emscripten links it: the exports plus what standalone mode
  # always adds (memory, _initialize, stack helpers, __errno_location, the
  # function table).
  add_executable(${target}_linked $<TARGET_OBJECTS:${_zq_KERNELS}> ${_zq_SOURCES})
  set_target_properties(${target}_linked PROPERTIES LINKER_LANGUAGE CXX)
  if(_zq_SOURCES)
    # Kernel code, compiled as the kernels are.
    target_link_libraries(${target}_linked PRIVATE zelquant_kernel_settings)
    target_compile_options(${target}_linked PRIVATE -fno-exceptions -fno-rtti)
    zelquant_warnings(${target}_linked)
  endif()
  list(TRANSFORM _zq_EXPORTS PREPEND "_" OUTPUT_VARIABLE _c_names)
  list(JOIN _c_names "," _c_names)
  target_link_options(${target}_linked PRIVATE
    -msimd128 -sSTANDALONE_WASM --no-entry
    "-sEXPORTED_FUNCTIONS=${_c_names}"
    -sTOTAL_STACK=16384 -sINITIAL_MEMORY=${_memory} -sALLOW_MEMORY_GROWTH=0
    -sERROR_ON_UNDEFINED_SYMBOLS=1)
  set_target_properties(${target}_linked PROPERTIES
    OUTPUT_NAME ${_stem}.linked
    SUFFIX ".wasm"
    RUNTIME_OUTPUT_DIRECTORY ${_dir})

  # Only the exports remain: wasm-metadce drops every other export and what
  # only they reached, wasm-opt the rest of the dead code (an empty constructor
  # list, the function table). Neither optimises the code that is left.
  set(_graph ${_dir}/${_stem}.exports.json)
  set(_roots ${_zq_EXPORTS})
  if(_zq_EXPORT_MEMORY)
    list(APPEND _roots memory)
  endif()
  set(_nodes "")
  foreach(_name IN LISTS _roots)
    list(APPEND _nodes "  {\"name\": \"${_name}\", \"export\": \"${_name}\", \"root\": true}")
  endforeach()
  list(JOIN _nodes ",\n" _nodes)
  file(CONFIGURE OUTPUT ${_graph} CONTENT "[\n${_nodes}\n]\n")

  set(_output ${PROJECT_BINARY_DIR}/${_zq_OUTPUT})
  set(${_zq_VARIABLE} ${_output} CACHE INTERNAL "")
  add_custom_command(OUTPUT ${_output}
    COMMAND ${ZQ_WASM_METADCE} --enable-simd $<TARGET_FILE:${target}_linked> --graph-file ${_graph}
            -o ${_dir}/${_stem}.dce.wasm
    COMMAND ${ZQ_WASM_OPT} --enable-simd ${_dir}/${_stem}.dce.wasm
            --remove-unused-module-elements --strip-debug --strip-producers
            -o ${_output}
    DEPENDS ${target}_linked ${_graph}
    COMMENT "${_zq_OUTPUT}: the exports ${_zq_EXPORTS} only"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${_output})
endfunction()

function(zelquant_add_binary_checks target)
  zelquant_add_node_test(wasm.module ${PROJECT_SOURCE_DIR}/tests/wasm/module.test.mjs)
endfunction()
