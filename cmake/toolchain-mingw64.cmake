# Cross-compiling the Windows x64 module with Debian's mingw-w64 and running its tests with Wine:
#
#     cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# The -posix compilers use the POSIX thread model (winpthreads): the default ones lack std::mutex
# and std::thread. CTest runs every test program through Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
find_program(CMAKE_AR ${_triple}-ar REQUIRED)
find_program(CMAKE_RANLIB ${_triple}-ranlib REQUIRED)
find_program(CMAKE_STRIP ${_triple}-strip REQUIRED)
find_program(CMAKE_OBJDUMP ${_triple}-objdump REQUIRED)
find_program(CMAKE_OBJCOPY ${_triple}-objcopy REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ORBISAN_WINE wine)
if(ORBISAN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ORBISAN_WINE}")
endif()
