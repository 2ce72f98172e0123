# Shared by the Linux cross toolchain files: Debian's cross compiler for
# TOLVANE_TRIPLE, its libraries under /usr/TOLVANE_TRIPLE, and the tests run
# under qemu-user (package qemu-user) with that library prefix, so that ctest
# tests the target build on this machine without binfmt_misc.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TOLVANE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TOLVANE_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TOLVANE_QEMU_PROGRAM qemu-${TOLVANE_QEMU_CPU})
if(TOLVANE_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVANE_QEMU_PROGRAM} -L /usr/${TOLVANE_TRIPLE})
endif()
