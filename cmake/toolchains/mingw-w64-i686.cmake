# Cross build for Windows (i686) with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-i686).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_quendel_triple i686-w64-mingw32)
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
