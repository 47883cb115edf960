# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for
# std::thread and std::mutex). BRAKOLIN_WINDOWS_DEPS names the folder where PCRE2 and GoogleTest
# built with this same file are installed; with CMAKE_CROSSCOMPILING_EMULATOR set to wine, the
# tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# One file, the C and C++ runtimes linked in, so the program runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# 64-bit file offsets for fseeko, ftello and fstat on files beyond 2 GiB.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# Libraries and packages from the cross folder and the dependencies' folder only, programs from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(DEFINED ENV{BRAKOLIN_WINDOWS_DEPS})
  set(BRAKOLIN_WINDOWS_DEPS $ENV{BRAKOLIN_WINDOWS_DEPS})
endif()
if(BRAKOLIN_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${BRAKOLIN_WINDOWS_DEPS})
  # pkg-config of the host, reading the .pc files of the cross-built libraries.
  set(ENV{PKG_CONFIG_LIBDIR} ${BRAKOLIN_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
