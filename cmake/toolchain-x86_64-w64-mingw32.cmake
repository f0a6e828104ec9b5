# SPDX-License-Identifier: MIT
# 64-bit Windows (x64) with mingw-w64.
set(ZQ_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
