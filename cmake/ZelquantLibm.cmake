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
# ZELQUANT_LIBM=own builds the Linux library with the library's own exp and
# log (src/kernels/own_exp.h, own_log.h), as the Windows DLLs and the
# WebAssembly module are built: inlined, two lanes at a time where the
# kernels price two passes or two densities at once, errno never touched.
set(ZELQUANT_LIBM "system" CACHE STRING "exp and log: the C library's (system) or the library's own (own)")
set_property(CACHE ZELQUANT_LIBM PROPERTY STRINGS system own)
if(NOT ZELQUANT_LIBM MATCHES "^(system|own)$")
  message(FATAL_ERROR "ZELQUANT_LIBM must be system or own, not '${ZELQUANT_LIBM}'")
endif()

option(ZELQUANT_GLIBC_ENTRY_POINTS
  "Call glibc's exp and log by their wrapper-free entry points when it has them" ON)

set(ZELQUANT_LIBM_DEFINITIONS "")
if(ZELQUANT_LIBM STREQUAL "own" AND NOT WIN32 AND NOT EMSCRIPTEN)
  set(ZELQUANT_LIBM_DEFINITIONS ZQ_OWN_LIBM)
  message(STATUS "zelquant: the library's own exp and log")
elseif(ZELQUANT_GLIBC_ENTRY_POINTS AND NOT WIN32 AND NOT EMSCRIPTEN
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
  endif()
endif()
if(ZELQUANT_LIBM STREQUAL "own")
elseif(ZELQUANT_LIBM_DEFINITIONS)
  message(STATUS "zelquant: exp and log through glibc's __exp_finite and __log_finite")
elseif(NOT WIN32 AND NOT EMSCRIPTEN)
  message(STATUS "zelquant: exp and log through the C library's public exp and log")
endif()
