# Cross build for Windows (x86_64) with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_quendel_triple x86_64-w64-mingw32)
# The POSIX-threads flavour: GoogleTest needs std::mutex, which the win32
# flavour lacks.
set(CMAKE_C_COMPILER ${_quendel_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quendel_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_quendel_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_quendel_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C and C++ runtimes into each program, so that it runs on a bare
# Windows (or Wine) without the MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine on the build machine.
find_program(QUENDEL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QUENDEL_WINE64)
  find_program(QUENDEL_WINE64 NAMES wine64 wine)
endif()
if(QUENDEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDEL_WINE64})
endif()
