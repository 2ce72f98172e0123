# Cross-compiles for 64-bit RISC-V Linux with Debian's g++-riscv64-linux-gnu,
# and runs the results under qemu-riscv64, so that ctest tests the riscv64
# build.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TOLVANE_TRIPLE riscv64-linux-gnu)
set(TOLVANE_QEMU_CPU riscv64)
set(TOLVANE_DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
