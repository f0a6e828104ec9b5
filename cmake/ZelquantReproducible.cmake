# SPDX-License-Identifier: MIT
# The same bytes from the same commit, whichever directory it is built in and
# whenever:
# - ZELQUANT_SOURCE_DATE_EPOCH: the time every dated thing carries (the
#   Debian changelog, the archives' member times), SOURCE_DATE_EPOCH from the
#   environment, else the commit's time (git log -1 --format=%ct), else 0;
#   exported to the environment of the configure step, where
#   string(TIMESTAMP) reads it, and to CPack's (CPACK_ZELQUANT_SOURCE_DATE_EPOCH);
# - no path of the source or build tree in any object: both mapped to '.'.
# - every link with SOURCE_DATE_EPOCH set to it: Debian's mingw-w64 linker
#   writes the DLL's PE time stamp from it (or from the clock) even with
#   --no-insert-timestamp (ZelquantWindowsModule.cmake).
include_guard(GLOBAL)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ZELQUANT_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(ZELQUANT_SOURCE_DATE_EPOCH 0)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE _zq_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _zq_git_rc ERROR_QUIET)
    if(_zq_git_rc EQUAL 0 AND _zq_commit_time MATCHES "^[0-9]+$")
      set(ZELQUANT_SOURCE_DATE_EPOCH ${_zq_commit_time})
      # A new commit configures again.
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse
        --path-format=absolute --git-path logs/HEAD
        OUTPUT_VARIABLE _zq_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(EXISTS "${_zq_head_log}")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
          ${_zq_head_log})
      endif()
    endif()
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${ZELQUANT_SOURCE_DATE_EPOCH})
set(CPACK_ZELQUANT_SOURCE_DATE_EPOCH ${ZELQUANT_SOURCE_DATE_EPOCH})

# The binary tree last: it may lie inside the source tree, and the last
# matching map is the one applied.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
  "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZELQUANT_SOURCE_DATE_EPOCH}")
