# Cross-compiles for big-endian IBM Z Linux with Debian's g++-s390x-linux-gnu, and runs
# the results under qemu-s390x, so that ctest tests the s390x build.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TOLVANE_TRIPLE s390x-linux-gnu)
set(TOLVANE_QEMU_CPU s390x)
set(TOLVANE_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
