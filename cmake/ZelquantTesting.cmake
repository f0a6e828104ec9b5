# zelquant_add_gtest(<target> [PROPERTIES <prop> <value>...]): registers the
# GoogleTest cases of <target> with ctest, one test each.
#
# Windows test programs run under Wine through the cross-compiling emulator.
# A kernel that cannot execute 32-bit x86 code cannot run 32-bit Wine; there
# the 32-bit programs are registered as one test each that reports itself
# skipped (exit code 77), rather than failing to list their cases.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  execute_process(COMMAND /usr/lib/wine/wine --version
    RESULT_VARIABLE _zq_wine32_rc OUTPUT_QUIET ERROR_QUIET)
  if(_zq_wine32_rc EQUAL 0)
    set(ZQ_CAN_RUN_TESTS ON)
  else()
    set(ZQ_CAN_RUN_TESTS OFF)
    message(WARNING "This machine cannot execute 32-bit x86 code: the 32-bit "
                    "Windows test programs will be reported as skipped; the "
                    "binary checks of the DLL still run.")
  endif()
else()
  set(ZQ_CAN_RUN_TESTS ON)
endif()

function(zelquant_add_gtest target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  if(ZQ_CAN_RUN_TESTS)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
  else()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
  endif()
endfunction()
