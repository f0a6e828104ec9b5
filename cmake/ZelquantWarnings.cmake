# SPDX-License-Identifier: MIT
# zelquant_warnings(<target>): the warning set every target of the project uses.
function(zelquant_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wdouble-promotion -Wcast-qual -Wformat=2 -Wundef)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # The kernels' AVX2 and AVX-512 lanes (src/simd/wide.h) live in
      # always-inlined helpers compiled for the baseline instruction set;
      # GCC warns at each that a wide vector would pass differently between
      # such functions, which never happens as none is ever called.
      target_compile_options(${target} PRIVATE -Wno-psabi)
    endif()
    if(ZELQUANT_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
