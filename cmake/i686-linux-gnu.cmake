# Cross-compiles for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, and runs
# the results under qemu-i386, so that ctest tests the i686 build.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVANE_TRIPLE i686-linux-gnu)
set(TOLVANE_QEMU_CPU i386)
set(TOLVANE_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
