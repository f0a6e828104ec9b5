# SPDX-License-Identifier: MIT
# How the Linux library reaches the C library's exp and log.
#
# glibc's public exp and log are wrappers: each calls the real function (the
# one picked for the processor at load time) and then tests the result to set
# errno. glibc also exports that real function under a second name,
# __exp_finite / __log_finite (a compatibility symbol, version GLIBC_2.15 on
# x86-64, kept for programs built with -ffinite-math-only). Calling it gives
# the same result bit for bit, and the same errno on range and pole errors
# (the function sets it itself), without the wrapper's extra call and tests:
# about 17 instructions fewer per exp, 5 per log.
#
# ZELQUANT_GLIBC_ENTRY_POINTS=OFF, or a C library without these symbols,
# gives the public exp and log.
#
# The Windows DLLs and the WebAssembly module use the library's own exp and
# log (ZQ_OWN_LIBM, see src/kernels/libm.h). ZELQUANT_LIBM=own builds the
# native library with them too: the same bits on every processor and
# platform, where the C library's exp and log are picked for the processor
# at load time.
#
# Sets ZELQUANT_LIBM_DEFINITIONS (for the kernels), ZELQUANT_OWN_LIBM (true
# with the library's own exp and log) and ZELQUANT_LIBM_ENTRY_POINTS (true
# when glibc's entry points are called).
option(ZELQUANT_GLIBC_ENTRY_POINTS
  "Call glibc's exp and log by their wrapper-free entry points when it has them" ON)
set(ZELQUANT_LIBM "c" CACHE STRING
  "exp and log of the native library: c (the C library's) or own (the library's own)")
set_property(CACHE ZELQUANT_LIBM PROPERTY STRINGS c own)
if(NOT ZELQUANT_LIBM MATCHES "^(c|own)$")
  message(FATAL_ERROR "ZELQUANT_LIBM is '${ZELQUANT_LIBM}': use c or own")
endif()
if(WIN32 OR EMSCRIPTEN)
  set(ZELQUANT_OWN_LIBM ON)
else()
  string(COMPARE EQUAL "${ZELQUANT_LIBM}" own ZELQUANT_OWN_LIBM)
endif()

set(ZELQUANT_LIBM_DEFINITIONS "")
set(ZELQUANT_LIBM_ENTRY_POINTS OFF)
if(ZELQUANT_OWN_LIBM)
  set(ZELQUANT_LIBM_DEFINITIONS ZQ_OWN_LIBM)
elseif(ZELQUANT_GLIBC_ENTRY_POINTS
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  include(CheckCSourceCompiles)
  include(CMakePushCheckState)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_LIBRARIES m)
  set(CMAKE_REQUIRED_QUIET ON)
  check_c_source_compiles([=[
    double zq_exp(double) __asm__("zq_exp");
    double zq_log(double) __asm__("zq_log");
    __asm__(".symver zq_exp, __exp_finite@GLIBC_2.15");
    __asm__(".symver zq_log, __log_finite@GLIBC_2.15");
    int main(int argc, char** argv) {
      (void)argv;
      return zq_exp((double)argc) > 0.0 && zq_log((double)argc) >= 0.0 ? 0 : 1;
    }
  ]=] ZQ_HAVE_GLIBC_FINITE_2_15)
  cmake_pop_check_state()
  if(ZQ_HAVE_GLIBC_FINITE_2_15)
    set(ZELQUANT_LIBM_DEFINITIONS ZQ_GLIBC_FINITE_VERSION="GLIBC_2.15")
    set(ZELQUANT_LIBM_ENTRY_POINTS ON)
  endif()
endif()
if(ZELQUANT_OWN_LIBM)
  message(STATUS "zelquant: the library's own exp and log")
elseif(ZELQUANT_LIBM_ENTRY_POINTS)
  message(STATUS "zelquant: exp and log through glibc's __exp_finite and __log_finite")
elseif(NOT WIN32 AND NOT EMSCRIPTEN)
  message(STATUS "zelquant: exp and log through the C library's public exp and log")
endif()
