# zelquant_add_gtest(<target> [PROPERTIES <prop> <value>...]): registers the
# GoogleTest cases of <target> with ctest, one test each, listed when ctest
# starts (not at build time: a cross build lists them through the emulator).
#
# Exit code 77 means skipped, for every case. Whether the emulator can run a
# program is decided when the tests run, not when the build is configured: a
# program it cannot run on this machine (cmake/wine-run.sh exits 77, e.g. a
# 32-bit Windows program where no 32-bit x86 code can run) cannot be listed,
# and stands as one test that reports itself skipped.
include(GoogleTest)

function(zelquant_add_gtest target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600
    PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  # Put a check in front of the listing gtest_discover_tests just added.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes listing)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "]==] [==[" emulator)
  set(command "[==[${emulator}]==] [==[$<TARGET_FILE:${target}>]==]")
  set(check ${CMAKE_CURRENT_BINARY_DIR}/${target}_run_or_skip.cmake)
  file(GENERATE OUTPUT ${check} CONTENT "\
execute_process(COMMAND ${command} --gtest_list_tests
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
if(rc EQUAL 77)
  add_test(${target} ${command})
  set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77)
else()
  include([==[${listing}]==])
endif()
")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes} ${check})
endfunction()
