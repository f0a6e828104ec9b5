# SPDX-License-Identifier: MIT
# Which exp and log the kernels call: the library's own (the default in every
# build), or with ZELQUANT_LIBM=system the C library's (native builds only).
#
# The own exp and log (src/libm/) are correctly rounded in every rounding
# mode, so every build gives the same bits on every platform and processor.
# glibc picks its exp and log for the processor at load time, so a build on
# them gives the same bits on one machine, not across processors.
#
# With ZELQUANT_LIBM=system on x86-64 glibc, the kernels call the wrapper-free
# entry points __exp_finite / __log_finite (a compatibility symbol, version
# GLIBC_2.15, kept for programs built with -ffinite-math-only): the same
# result bit for bit and the same errno on range and pole errors as the
# public exp and log, without the wrapper's extra call and tests.
# ZELQUANT_GLIBC_ENTRY_POINTS=OFF, or a C library without these symbols,
# gives the public exp and log.
#
# Sets ZELQUANT_LIBM_DEFINITIONS (for the kernels, through
# zelquant_kernel_settings), ZELQUANT_OWN_LIBM (true with the library's own
# exp and log) and ZELQUANT_LIBM_ENTRY_POINTS (true when glibc's entry points
# are called).
include_guard(GLOBAL)
option(ZELQUANT_GLIBC_ENTRY_POINTS
  "With ZELQUANT_LIBM=system, call glibc's exp and log by their wrapper-free entry points when it has them" ON)
set(ZELQUANT_LIBM "own" CACHE STRING
  "exp and log of the kernels: own (the library's own, correctly rounded) or system (the C library's)")
set_property(CACHE ZELQUANT_LIBM PROPERTY STRINGS own system)
if(NOT ZELQUANT_LIBM MATCHES "^(own|system)$")
  message(FATAL_ERROR "ZELQUANT_LIBM is '${ZELQUANT_LIBM}': use own or system")
endif()
if(ZELQUANT_LIBM STREQUAL "system" AND (WIN32 OR EMSCRIPTEN))
  # The cross toolchain's exp and log run on the x87 unit and import the C
  # runtime; WebAssembly has none of its own.
  message(FATAL_ERROR "ZELQUANT_LIBM=system is for native Linux builds; the Windows DLLs and "
    "the WebAssembly module use the library's own exp and log")
endif()
string(COMPARE EQUAL "${ZELQUANT_LIBM}" own ZELQUANT_OWN_LIBM)

set(ZELQUANT_LIBM_DEFINITIONS "")
set(ZELQUANT_LIBM_ENTRY_POINTS OFF)
if(NOT ZELQUANT_OWN_LIBM)
  set(ZELQUANT_LIBM_DEFINITIONS ZQ_SYSTEM_LIBM)
endif()
if(NOT ZELQUANT_OWN_LIBM AND ZELQUANT_GLIBC_ENTRY_POINTS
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
    list(APPEND ZELQUANT_LIBM_DEFINITIONS ZQ_GLIBC_FINITE_VERSION="GLIBC_2.15")
    set(ZELQUANT_LIBM_ENTRY_POINTS ON)
  endif()
endif()
if(ZELQUANT_OWN_LIBM)
  message(STATUS "zelquant: the library's own exp and log")
elseif(ZELQUANT_LIBM_ENTRY_POINTS)
  message(STATUS "zelquant: exp and log through glibc's __exp_finite and __log_finite")
else()
  message(STATUS "zelquant: exp and log through the C library's public exp and log")
endif()
