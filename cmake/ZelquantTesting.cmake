# How tests are registered: one function for each kind of test. Every test of
# the project is registered under tests/ through one of them.
#
#   zelquant_add_gtest(<target> [PROPERTIES <prop> <value>...])
#       the GoogleTest cases of a test program, one ctest test each
#   zelquant_add_python_test(<name> <script> [args...])
#       a Python script (the interpreter found once, in the top CMakeLists.txt)
#   zelquant_add_node_test(<name> <file.test.mjs>)
#       a file of Node.js's test runner (the WebAssembly build)
#   zelquant_add_host_test(<name> [ENV <NAME=VALUE>...] COMMAND <command>...)
#       a host program whose printed prices tests/hosts/check_host.py checks
#   zelquant_add_command_test(<name> <command> [args...])
#       any other command of this machine, run as given (a shell script, a
#       linter, a program for this machine rather than for the emulator)
#
# ZELQUANT_CAN_RUN says whether this machine runs the programs of the build:
# natively, or through CMAKE_CROSSCOMPILING_EMULATOR when cross-building. It
# is found by running a small program of the target the way the tests run
# theirs. Where the emulator cannot run them (32-bit Windows programs on a
# kernel without 32-bit x86 support: the emulator exits with 77), each test
# program is one test that reports itself skipped, rather than failing to
# list its cases.
include(GoogleTest)

if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "The tests need a Python 3 interpreter (Python3_EXECUTABLE)")
endif()

if(NOT DEFINED ZELQUANT_CAN_RUN)
  if(EMSCRIPTEN)
    # The module's tests run under Node.js itself, not as programs.
    set(_zq_can_run OFF)
  elseif(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    set(_zq_probe ${CMAKE_BINARY_DIR}/CMakeFiles/zelquant_can_run.c)
    file(WRITE ${_zq_probe} "int main(void) { return 0; }\n")
    try_run(_zq_probe_rc _zq_probe_built ${CMAKE_BINARY_DIR}/CMakeFiles/zelquant_can_run
      ${_zq_probe})
    if(_zq_probe_built AND _zq_probe_rc STREQUAL "0")
      set(_zq_can_run ON)
    else()
      set(_zq_can_run OFF)
    endif()
  else()
    set(_zq_can_run OFF)
  endif()
  set(ZELQUANT_CAN_RUN ${_zq_can_run} CACHE INTERNAL "This machine runs the build's programs")
  if(NOT ZELQUANT_CAN_RUN AND NOT EMSCRIPTEN)
    message(WARNING "This machine cannot run the programs of this build: the test "
                    "programs will be reported as skipped; the binary checks still run.")
  endif()
endif()

function(zelquant_add_gtest target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  if(ZELQUANT_CAN_RUN)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
  else()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
  endif()
endfunction()

function(zelquant_add_python_test name script)
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${script} ${ARGN})
endfunction()

function(zelquant_add_node_test name file)
  add_test(NAME ${name} COMMAND ${ZQ_NODE} --test --test-reporter=spec ${file})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ZELQUANT_NODE_TEST_ENV}" TIMEOUT 300)
endfunction()

function(zelquant_add_host_test name)
  cmake_parse_arguments(ARG "" "" "ENV;COMMAND" ${ARGN})
  set(_env "")
  foreach(_e IN LISTS ARG_ENV)
    list(APPEND _env --env ${_e})
  endforeach()
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/hosts/check_host.py
            ${_env} -- ${ARG_COMMAND})
  # 77: a program the emulator cannot run here, reported as skipped.
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

function(zelquant_add_command_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
endfunction()
