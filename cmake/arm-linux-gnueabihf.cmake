# Cross-compiles for 32-bit ARM Linux with hardware floating point (armhf, the
# Raspberry Pi OS of a Pi Zero or a Pi 2) with Debian's g++-arm-linux-gnueabihf,
# and runs the results under qemu-arm, so that ctest tests the armhf build.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TOLVANE_TRIPLE arm-linux-gnueabihf)
set(TOLVANE_QEMU_CPU arm)
set(TOLVANE_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
