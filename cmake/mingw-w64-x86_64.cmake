# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX thread model, which
# std::thread and std::mutex need). The programs and tests are linked statically, so that they run
# without the compiler's DLLs beside them; with wine installed, CTest runs the tests under it.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# scripts/test-windows.sh does this and runs the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WRENLOW_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WRENLOW_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WRENLOW_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WRENLOW_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WRENLOW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian installs wine's 64-bit loader outside PATH.
find_program(WRENLOW_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(WRENLOW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WRENLOW_WINE})
endif()
