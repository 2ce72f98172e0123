# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, and runs
# the results under qemu-aarch64, so that ctest tests the aarch64 build.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOLVANE_TRIPLE aarch64-linux-gnu)
set(TOLVANE_QEMU_CPU aarch64)
set(TOLVANE_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
