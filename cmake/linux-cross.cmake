# Shared by the Linux cross toolchain files: Debian's cross compiler for
# TOLVANE_TRIPLE, its libraries under /usr/TOLVANE_TRIPLE, and the tests run
# under qemu-user (package qemu-user) with that library prefix, so that ctest
# tests the target build on this machine without binfmt_misc.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TOLVANE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TOLVANE_TRIPLE}-g++)

# The cross compiler's own libraries under /usr/TRIPLE, and the libraries
# of Debian's packages of the target's architecture (multiarch: libarchive-dev:ARCH)
# under /usr/lib/MULTIARCH, with the headers they share in /usr/include.
# Debian names 32-bit x86's libraries i386-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_TRIPLE} /)
if(TOLVANE_TRIPLE STREQUAL "i686-linux-gnu")
  set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
else()
  set(CMAKE_LIBRARY_ARCHITECTURE ${TOLVANE_TRIPLE})
endif()
# pkg-config, which some of CMake's find modules ask first (FindEXPAT), reads
# the target's .pc files, not this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TOLVANE_QEMU_PROGRAM qemu-${TOLVANE_QEMU_CPU})
if(TOLVANE_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVANE_QEMU_PROGRAM} -L /usr/${TOLVANE_TRIPLE})
endif()
