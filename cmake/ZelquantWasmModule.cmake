# SPDX-License-Identifier: MIT
# The WebAssembly module zelquant.wasm (Emscripten, standalone).
#
# zelquant_wasm_module(<target> <kernels>): <target> builds
# ${PROJECT_BINARY_DIR}/zelquant.wasm (path in ZELQUANT_WASM) from the objects
# of <kernels>: a module that exports the functions of zelquant.def and
# nothing else, and imports nothing.
#
# zelquant_add_binary_checks(<target>): the test that reads the module's
# export, import and type sections and its disassembly (wasm-objdump):
# tests/wasm/module.test.mjs.
include(ZelquantExports)
find_program(ZQ_WASM_METADCE wasm-metadce REQUIRED)
find_program(ZQ_WASM_OPT wasm-opt REQUIRED)

function(zelquant_wasm_module target kernels)
  zelquant_exports(_exports)
  set(_dir ${PROJECT_BINARY_DIR}/module)

  # The module as Emscripten links it: the exports plus what standalone mode
  # always adds (memory, _initialize, stack helpers, __errno_location, the
  # function table).
  add_executable(${target}_linked $<TARGET_OBJECTS:${kernels}>)
  set_target_properties(${target}_linked PROPERTIES LINKER_LANGUAGE CXX)
  list(TRANSFORM _exports PREPEND "_" OUTPUT_VARIABLE _c_names)
  list(JOIN _c_names "," _c_names)
  target_link_options(${target}_linked PRIVATE
    -sSTANDALONE_WASM --no-entry
    "-sEXPORTED_FUNCTIONS=${_c_names}"
    # One 64 KiB page: 7 KiB of tables and a 16 KiB stack; no heap, no growth.
    -sTOTAL_STACK=16384 -sINITIAL_MEMORY=65536 -sALLOW_MEMORY_GROWTH=0
    -sERROR_ON_UNDEFINED_SYMBOLS=1)
  set_target_properties(${target}_linked PROPERTIES
    OUTPUT_NAME zelquant.linked
    SUFFIX ".wasm"
    RUNTIME_OUTPUT_DIRECTORY ${_dir})

  # Only the exports remain: wasm-metadce drops every other export and what
  # only they reached, wasm-opt the rest of the dead code (an empty constructor
  # list, the function table). Neither optimises the code that is left.
  set(_graph ${_dir}/exports.json)
  set(_nodes "")
  foreach(_name IN LISTS _exports)
    list(APPEND _nodes "  {\"name\": \"${_name}\", \"export\": \"${_name}\", \"root\": true}")
  endforeach()
  list(JOIN _nodes ",\n" _nodes)
  file(CONFIGURE OUTPUT ${_graph} CONTENT "[\n${_nodes}\n]\n")

  set(ZELQUANT_WASM ${PROJECT_BINARY_DIR}/zelquant.wasm CACHE INTERNAL "")
  add_custom_command(OUTPUT ${ZELQUANT_WASM}
    COMMAND ${ZQ_WASM_METADCE} $<TARGET_FILE:${target}_linked> --graph-file ${_graph}
            -o ${_dir}/zelquant.dce.wasm
    COMMAND ${ZQ_WASM_OPT} ${_dir}/zelquant.dce.wasm
            --remove-unused-module-elements --strip-debug --strip-producers
            -o ${ZELQUANT_WASM}
    DEPENDS ${target}_linked ${_graph}
    COMMENT "zelquant.wasm: the exports of zelquant.def only"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ZELQUANT_WASM})
endfunction()

function(zelquant_add_binary_checks target)
  zelquant_add_node_test(wasm.module ${PROJECT_SOURCE_DIR}/tests/wasm/module.test.mjs)
endfunction()
