# Cross build for 64-bit ARM Linux with the aarch64-linux-gnu compilers of
# Debian (g++-aarch64-linux-gnu), the programs run under qemu-user:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# ctest runs the unit tests through qemu-aarch64 with the target's C
# library; .ci/arm64 also gives them the target's iconv modules
# (VELNORDM_TARGET_GCONV), without which no CP932 converter opens.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(VELNORDM_QEMU qemu-aarch64 CACHE FILEPATH "qemu-user for aarch64, to run the tests")
set(VELNORDM_TARGET_GCONV "" CACHE PATH
    "the target's gconv folder (holding CP932.so and gconv-modules); empty: none")
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELNORDM_QEMU} -L /usr/aarch64-linux-gnu)
if(VELNORDM_TARGET_GCONV)
  # For the program only: qemu itself is a program of this system.
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E GCONV_PATH=${VELNORDM_TARGET_GCONV})
endif()
