# SPDX-License-Identifier: MIT
# 32-bit Windows (x86) with mingw-w64. Doubles stay in SSE2 registers: x87
# extended precision would round every intermediate twice.
set(ZQ_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
