# SPDX-License-Identifier: MIT
# The size of zelquant.wasm as built, written where the READMEs give it:
#
#   cmake -DWASM=zelquant.wasm -DTEMPLATE=npm-readme.md -DOUTPUT=README.md -P module_size.cmake
#     the npm README, @ZQ_WASM_SIZE@ replaced by the size ("30,260 bytes")
#   cmake -DWASM=zelquant.wasm -DREADME=docs/webassembly.md -P module_size.cmake
#     the project's page: the figure in "`zelquant.wasm` | the module, N bytes"
file(SIZE ${WASM} _bytes)
# Thousands separated by commas.
set(ZQ_WASM_SIZE "")
while(_bytes GREATER_EQUAL 1000)
  math(EXPR _group "${_bytes} % 1000")
  math(EXPR _bytes "${_bytes} / 1000")
  string(LENGTH "${_group}" _digits)
  if(_digits EQUAL 1)
    set(_group "00${_group}")
  elseif(_digits EQUAL 2)
    set(_group "0${_group}")
  endif()
  set(ZQ_WASM_SIZE ",${_group}${ZQ_WASM_SIZE}")
endwhile()
set(ZQ_WASM_SIZE "${_bytes}${ZQ_WASM_SIZE} bytes")

if(DEFINED TEMPLATE)
  configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
elseif(DEFINED README)
  file(READ ${README} _text)
  set(_pattern "(`zelquant\\.wasm` \\| the module, )[0-9,]+ bytes")
  if(NOT _text MATCHES "${_pattern}")
    message(FATAL_ERROR "${README}: no \"`zelquant.wasm` | the module, N bytes\" to update")
  endif()
  string(REGEX REPLACE "${_pattern}" "\\1${ZQ_WASM_SIZE}" _new "${_text}")
  if(NOT _new STREQUAL _text)
    file(WRITE ${README} "${_new}")
    message(STATUS "${README}: zelquant.wasm is ${ZQ_WASM_SIZE}")
  endif()
else()
  message(FATAL_ERROR "module_size.cmake: give TEMPLATE and OUTPUT, or README")
endif()
