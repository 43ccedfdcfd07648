# The Windows x64 build, cross-compiled with mingw-w64 (see cmake/toolchain-mingw64.cmake).

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    message(FATAL_ERROR "The Windows build targets x64 only")
endif()
if(NOT ORBISAN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "The sanitizers are for the Linux build only")
endif()

# The module and every program carry their own copies of libgcc, libstdc++ and winpthreads: the
# DLL then needs nothing but Windows' own DLLs, and a test program's replacement of operator new
# is the one its code calls.
add_link_options(-static -static-libgcc -static-libstdc++)

# GCC cannot keep the stack aligned to the 32 bytes of AVX values on Windows, where it assumes
# that alignment for aligned vector moves (the convolution kernels' AVX2 copy keeps such values on
# its stack): every aligned vector move is assembled as an unaligned one, which costs nothing on
# aligned data (FFTW's build does the same).
add_compile_options(-Wa,-muse-unaligned-vector-move)

# The tests run under Wine, whose drive Z: is the Unix root: the build's paths that a test program
# opens are given on that drive.
set(ORBISAN_TEST_ROOT "Z:" CACHE STRING "Drive (or prefix) under which the test programs see the build's paths")

# <windows.h> without its rarely used parts and without its min / max macros, everywhere.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# M_PI and friends: glibc declares them in every GNU build, mingw-w64 only when asked.
add_compile_definitions(_USE_MATH_DEFINES)

# orbisan_windows_gtest()
# Debian ships GoogleTest for Linux only, but with its sources: build them with the cross compiler.
# Gives the same GTest::gtest, GTest::gtest_main, GTest::gmock targets as find_package(GTest).
macro(orbisan_windows_gtest)
    set(ORBISAN_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian's libgtest-dev)")
    if(NOT EXISTS "${ORBISAN_GTEST_SOURCE}/CMakeLists.txt")
        message(FATAL_ERROR "No GoogleTest sources in ${ORBISAN_GTEST_SOURCE}: install libgtest-dev")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory("${ORBISAN_GTEST_SOURCE}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    foreach(_t gtest gtest_main gmock gmock_main)
        target_compile_options(${_t} PRIVATE -w)
    endforeach()
endmacro()

# FFTW 3 (double precision), cross-built from Debian's source package by scripts/build-windows.sh
# into ORBISAN_FFTW3_PREFIX. Found here into the variables that dsplib's search for Debian's
# libfftw3 fills on Linux (FFTW3_INCLUDE_DIR, FFTW3_STATIC_LIBRARY): that search then finds them
# set and keeps them.
set(ORBISAN_FFTW3_PREFIX "" CACHE PATH "Prefix of a static FFTW 3 built for Windows x64")
if(ORBISAN_FFTW3_PREFIX)
    find_path(FFTW3_INCLUDE_DIR fftw3.h
              PATHS "${ORBISAN_FFTW3_PREFIX}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_library(FFTW3_STATIC_LIBRARY NAMES libfftw3.a
                 PATHS "${ORBISAN_FFTW3_PREFIX}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT FFTW3_INCLUDE_DIR OR NOT FFTW3_STATIC_LIBRARY)
        message(FATAL_ERROR "No FFTW 3 in ${ORBISAN_FFTW3_PREFIX}")
    endif()
endif()
