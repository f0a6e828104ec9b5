# SPDX-License-Identifier: MIT
# zelquant_kernel_settings: the INTERFACE target that carries what every piece
# of kernel code is compiled with (the library, its tests and benchmarks):
# the options of src/kernel_flags.json (read here and by python/setup.py, the
# one place they are written), the include roots (include/ and src/) and the
# choice of exp and log (ZelquantLibm.cmake). A build whose flags contain one
# of that file's refused strings stops here.
include_guard(GLOBAL)
include(ZelquantLibm)

set(_zq_flags_file ${PROJECT_SOURCE_DIR}/src/kernel_flags.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zq_flags_file})
file(READ ${_zq_flags_file} _zq_flags_json)

# zelquant_kernel_flags(<out> <key>): the list under <key>.
function(zelquant_kernel_flags out key)
  set(items "")
  string(JSON n LENGTH "${_zq_flags_json}" ${key})
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      string(JSON item GET "${_zq_flags_json}" ${key} ${i})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

string(TOLOWER "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS_${CMAKE_BUILD_TYPE}} ${CMAKE_CXX_FLAGS_${CMAKE_BUILD_TYPE}}" _zq_build_flags)
zelquant_kernel_flags(_zq_refused refused)
foreach(_zq_flag IN LISTS _zq_refused)
  string(TOLOWER "${_zq_flag}" _zq_flag)
  string(FIND "${_zq_build_flags}" "${_zq_flag}" _zq_at)
  if(NOT _zq_at EQUAL -1)
    message(FATAL_ERROR "zelquant's results are defined bit for bit: the flags contain "
      "'${_zq_flag}', which changes double arithmetic; build without it")
  endif()
endforeach()

zelquant_kernel_flags(_zq_options options)
if(EMSCRIPTEN)
  zelquant_kernel_flags(_zq_more wasm)
else()
  zelquant_kernel_flags(_zq_more native)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
    zelquant_kernel_flags(_zq_x86_32 x86_32)
    list(APPEND _zq_more ${_zq_x86_32})
  endif()
endif()

add_library(zelquant_kernel_settings INTERFACE)
target_compile_options(zelquant_kernel_settings INTERFACE ${_zq_options} ${_zq_more})
target_include_directories(zelquant_kernel_settings INTERFACE
  ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(zelquant_kernel_settings INTERFACE ${ZELQUANT_LIBM_DEFINITIONS})
