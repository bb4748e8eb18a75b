# The part of the MinGW-w64 cross builds that both targets share; the
# including file sets CMAKE_SYSTEM_PROCESSOR and _quendel_triple first.
set(CMAKE_SYSTEM_NAME Windows)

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
