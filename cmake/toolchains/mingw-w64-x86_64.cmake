# Cross build for Windows (x86_64) with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_quendel_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Test programs run under Wine on the build machine.
find_program(QUENDEL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QUENDEL_WINE64)
  find_program(QUENDEL_WINE64 NAMES wine64 wine)
endif()
if(QUENDEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDEL_WINE64})
endif()
