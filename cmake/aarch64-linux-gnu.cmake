# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the tests then run
# under qemu-user (Debian's qemu-user) with the cross sysroot as its library prefix.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVANDREL_GUI=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VANDREL_CROSS_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers from the sysroot (and from prefixes given, such as a cross-built
# GoogleTest); programs run at build time from the host.
list(APPEND CMAKE_FIND_ROOT_PATH ${VANDREL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What runs a built program here: ctest and GoogleTest's test discovery use it.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${VANDREL_CROSS_SYSROOT})
