# SPDX-License-Identifier: MIT
# How tests are registered: one function for each kind of test. Every test of
# the project is registered under tests/ through one of them.
#
#   zelquant_add_gtest(<target> [SHARDS <n>] [PROPERTIES <prop> <value>...])
#       the GoogleTest cases of a test program, one ctest test each (under
#       an emulator, one test for the program, every case in one process,
#       or n tests that share its cases)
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
# Labels say which presets run a test (the test presets of CMakePresets.json
# filter on them); a test without one runs in every preset that builds it:
#   source            checks the sources or a tool's own logic, nothing the
#                     preset built: run by the release preset only
#   libm_independent  a program that compiles the library's own exp and log
#                     in whatever the build's choice (ZELQUANT_LIBM): the same
#                     program in release and system, run by release only
#   glibc             results that come from the exp and log the library calls
#                     at run time: in the system preset, glibc's, so run again
#                     there with glibc's variants for processors without AVX2
#                     and FMA (system-no-avx2-fma runs only these)
#
# Exit code 77 means skipped, for every test that can get it. Whether this
# machine runs the build's programs (through CMAKE_CROSSCOMPILING_EMULATOR when
# cross-building) is decided when the tests run, not when the build is
# configured, so a build directory follows the machine it is tested on: a
# program the emulator cannot run here (cmake/wine-run.sh exits 77, e.g. a
# 32-bit Windows program where no 32-bit x86 code can run) reports itself
# skipped.
include(GoogleTest)

if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "The tests need a Python 3 interpreter (Python3_EXECUTABLE)")
endif()

# Natively, gtest_discover_tests lists the cases when ctest starts: one ctest
# test per case. Through an emulator (Wine) each start of a program costs
# more than most of its cases, so the program runs once, every case in one
# process: one ctest test named after the program, whose output gives each
# case's result (and a failed case by name), also written as JUnit XML to
# <build>/gtest/<target>.xml. A long program can be cut into SHARDS parts
# that run side by side (GoogleTest's sharding; tests <target>.1 ... .N), each
# one process. The emulator's exit code 77 (it cannot run the program here)
# reports it skipped.
function(zelquant_add_gtest target)
  cmake_parse_arguments(ARG "" "SHARDS" "PROPERTIES" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600
      PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
    return()
  endif()
  set(names ${target})
  if(ARG_SHARDS GREATER 1)
    set(names "")
    foreach(i RANGE 1 ${ARG_SHARDS})
      add_test(NAME ${target}.${i} COMMAND ${target} --gtest_output=xml:gtest/${target}.${i}.xml
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
      list(APPEND names ${target}.${i})
    endforeach()
  else()
    # (A path without a drive letter is relative to a Windows program.)
    add_test(NAME ${target} COMMAND ${target} --gtest_output=xml:gtest/${target}.xml
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  foreach(name IN LISTS names)
    # Every case's time in one test: at least 1500 s.
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
    if(name MATCHES "\\.([0-9]+)$")
      math(EXPR index "${CMAKE_MATCH_1} - 1")
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
    endif()
    get_test_property(${name} TIMEOUT timeout)
    if(NOT timeout OR timeout LESS 1500)
      set_tests_properties(${name} PROPERTIES TIMEOUT 1500)
    endif()
  endforeach()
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
  # 77: a program the emulator cannot run here, reported as skipped. A host
  # prints prices: they come from the library's exp and log.
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS glibc)
endfunction()

function(zelquant_add_command_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
endfunction()
