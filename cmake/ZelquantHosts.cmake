# The example hosts beyond the C one, and the tests that run every host, the
# installed tree and the release packages against the library just built.
# Hosts that need a tool (LuaJIT, Mono, pkg-config, dpkg-deb) are tested only
# where it is found; scripts/test.sh installs them all.
if(ZELQUANT_BUILD_EXAMPLES)
  # C++, linked to the target (an installed-package consumer when built alone).
  add_subdirectory(${PROJECT_SOURCE_DIR}/examples/cpp ${PROJECT_BINARY_DIR}/examples/cpp)

  find_program(ZELQUANT_MCS mcs)
  find_program(ZELQUANT_MONO mono)
  if(ZELQUANT_MCS AND NOT WIN32)
    set(_zq_cs_dir ${PROJECT_BINARY_DIR}/examples/csharp)
    set(_zq_cs_flags)
    if(ZELQUANT_WERROR)
      set(_zq_cs_flags -warnaserror)
    endif()
    add_custom_command(
      OUTPUT ${_zq_cs_dir}/PriceHost.exe ${_zq_cs_dir}/PriceHost.exe.config
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_zq_cs_dir}
      COMMAND ${ZELQUANT_MCS} ${_zq_cs_flags} -out:${_zq_cs_dir}/PriceHost.exe
              ${PROJECT_SOURCE_DIR}/examples/csharp/PriceHost.cs
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/csharp/PriceHost.exe.config
              ${_zq_cs_dir}/PriceHost.exe.config
      DEPENDS ${PROJECT_SOURCE_DIR}/examples/csharp/PriceHost.cs
              ${PROJECT_SOURCE_DIR}/examples/csharp/PriceHost.exe.config
      COMMENT "Building the C# host with mcs"
      VERBATIM)
    add_custom_target(zelquant_csharp_host ALL
      DEPENDS ${_zq_cs_dir}/PriceHost.exe ${_zq_cs_dir}/PriceHost.exe.config)
  endif()
endif()

if(NOT ZELQUANT_BUILD_TESTS)
  return()
endif()

set(_zq_python /usr/bin/python3)
set(_zq_check ${_zq_python} ${PROJECT_SOURCE_DIR}/tests/hosts/check_host.py)
# Cross builds run their programs through the emulator (Wine for Windows).
set(_zq_run ${CMAKE_CROSSCOMPILING_EMULATOR})
string(TOLOWER "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" _zq_host_flags)
# A sanitizer runtime cannot be loaded into an uninstrumented interpreter, and
# the installed tree is what a release build installs.
if(_zq_host_flags MATCHES "sanitize")
  set(_zq_plain_build OFF)
else()
  set(_zq_plain_build ON)
endif()

add_test(NAME host.vba_declarations
  COMMAND ${_zq_python} ${PROJECT_SOURCE_DIR}/tests/hosts/check_vba.py
          ${PROJECT_SOURCE_DIR}/include/zelquant.h ${PROJECT_SOURCE_DIR}/examples/vba/zelquant.bas)

if(ZELQUANT_BUILD_EXAMPLES)
  if(WIN32)
    # Next to the host in bin/, found by name as a host finds it. The 32-bit
    # host also checks that each function removes its own arguments from the
    # stack (__stdcall), which is what ctypes.WinDLL verifies after a call.
    set(_zq_module $<TARGET_FILE_NAME:zelquant>)
  else()
    set(_zq_module $<TARGET_FILE:zelquant>)
  endif()
  add_test(NAME host.c
    COMMAND ${_zq_check} -- ${_zq_run} $<TARGET_FILE:zelquant_host> ${_zq_module} 100000)
  add_test(NAME host.cpp COMMAND ${_zq_check} -- ${_zq_run} $<TARGET_FILE:zelquant_cpp_host>)
  set_tests_properties(host.c host.cpp PROPERTIES SKIP_RETURN_CODE 77)
endif()

set(_zq_packages ${_zq_python} ${PROJECT_SOURCE_DIR}/tests/install/check_packages.py
    --cpack ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
    --out ${PROJECT_BINARY_DIR}/package-test --version ${PROJECT_VERSION})
if(ZELQUANT_ELF_LIBM_OPTION)
  list(APPEND _zq_packages --elf-option=${ZELQUANT_ELF_LIBM_OPTION})
endif()

if(WIN32)
  # The release ZIP: what it holds, and its README section.
  find_program(ZELQUANT_UNZIP unzip)
  if(ZELQUANT_UNZIP)
    add_test(NAME package.zip COMMAND ${_zq_packages} zip)
    set_tests_properties(package.zip PROPERTIES RESOURCE_LOCK zelquant_install SKIP_RETURN_CODE 77)
  endif()
  return()
endif()
if(NOT _zq_plain_build)
  return()
endif()

set(_zq_libdir_env "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:zelquant>")
set(_zq_lib_env "ZELQUANT_LIBRARY=$<TARGET_FILE:zelquant>")

add_test(NAME host.python
  COMMAND ${_zq_check} --env ${_zq_lib_env} --
          ${_zq_python} ${PROJECT_SOURCE_DIR}/examples/python/price_host.py)
add_test(NAME host.python_wrapper
  COMMAND ${_zq_python} -m unittest discover -s ${PROJECT_SOURCE_DIR}/examples/python -v)
set_tests_properties(host.python_wrapper PROPERTIES ENVIRONMENT "${_zq_lib_env}")

find_program(ZELQUANT_LUAJIT luajit)
if(ZELQUANT_LUAJIT)
  add_test(NAME host.luajit
    COMMAND ${_zq_check} -- ${ZELQUANT_LUAJIT} ${PROJECT_SOURCE_DIR}/examples/luajit/price_host.lua
            $<TARGET_FILE:zelquant>)
endif()

if(TARGET zelquant_csharp_host AND ZELQUANT_MONO)
  add_test(NAME host.csharp
    COMMAND ${_zq_check} --env ${_zq_libdir_env} --
            ${ZELQUANT_MONO} ${PROJECT_BINARY_DIR}/examples/csharp/PriceHost.exe)
endif()

# Install into a fresh prefix, then build and run consumers against it.
set(_zq_consume sh ${PROJECT_SOURCE_DIR}/tests/install/consume.sh
    ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/install-test)
add_test(NAME install.tree COMMAND ${_zq_consume} install ${CMAKE_INSTALL_LIBDIR})
add_test(NAME install.cmake_package COMMAND ${_zq_consume} cmake ${CMAKE_CXX_COMPILER})
set_tests_properties(install.tree PROPERTIES
  FIXTURES_SETUP zelquant_installed RESOURCE_LOCK zelquant_install)
set_tests_properties(install.cmake_package PROPERTIES FIXTURES_REQUIRED zelquant_installed)
find_program(ZELQUANT_PKG_CONFIG NAMES pkg-config pkgconf)
if(ZELQUANT_PKG_CONFIG)
  add_test(NAME install.pkg_config
    COMMAND ${_zq_consume} pkg-config ${CMAKE_C_COMPILER} ${ZELQUANT_PKG_CONFIG})
  set_tests_properties(install.pkg_config PROPERTIES FIXTURES_REQUIRED zelquant_installed)
endif()

find_program(ZELQUANT_DPKG_DEB dpkg-deb)
find_program(ZELQUANT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZELQUANT_DPKG_DEB AND ZELQUANT_DPKG_SHLIBDEPS)
  add_test(NAME package.deb COMMAND ${_zq_packages} deb)
  set_tests_properties(package.deb PROPERTIES RESOURCE_LOCK zelquant_install TIMEOUT 300)
endif()

# docs/accuracy.md must be what the library measures (scripts/accuracy.sh).
execute_process(COMMAND ${_zq_python} -c "import mpmath"
  RESULT_VARIABLE _zq_no_mpmath OUTPUT_QUIET ERROR_QUIET)
if(_zq_no_mpmath EQUAL 0)
  add_test(NAME docs.accuracy_report
    COMMAND ${_zq_python} ${PROJECT_SOURCE_DIR}/scripts/accuracy.py $<TARGET_FILE:zelquant>
            --no-plots --check ${PROJECT_SOURCE_DIR}/docs/accuracy.md)
endif()
