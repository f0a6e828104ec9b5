# SPDX-License-Identifier: MIT
# GoogleTest for the tests: the installed package when building natively,
# otherwise (cross builds, sanitizer builds) compiled from Debian's sources in
# /usr/src/googletest with the same compiler and flags as the tests.
if(TARGET GTest::gtest_main)
  return()
endif()

set(ZELQUANT_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT CMAKE_CROSSCOMPILING AND NOT ZELQUANT_GTEST_FROM_SOURCE)
  find_package(GTest CONFIG QUIET)
endif()
if(NOT TARGET GTest::gtest_main)
  if(NOT EXISTS ${ZELQUANT_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${ZELQUANT_GTEST_SOURCE_DIR} (apt-get install googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZELQUANT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gtest ALIAS gtest)
  endif()
endif()
