# SPDX-License-Identifier: MIT
# zelquant_warnings(<target>): the warning set every target of the project uses.
function(zelquant_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wdouble-promotion -Wcast-qual -Wformat=2 -Wundef)
    if(ZELQUANT_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
