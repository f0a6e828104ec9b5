# SPDX-License-Identifier: MIT
# GNUInstallDirs, with Debian's multiarch library directory
# (lib/x86_64-linux-gnu, ...) on Debian and its derivatives for every install
# prefix, not only /usr: the Debian packages, `cmake --install --prefix DIR`
# and an install into /usr/local (on the loader's path there) agree.
if(NOT WIN32 AND NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}"
    CACHE PATH "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE})")
endif()
include(GNUInstallDirs)
