# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the posix-thread compilers, which have
# std::thread). VANDREL_WINDOWS_PREFIX is the folder the Windows libraries were installed into
# (scripts/windows-deps): CMake and pkg-config look there and in mingw's own folder, never in the
# host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-gcc-ar-posix)
set(CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix)

# Passed on to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANDREL_WINDOWS_PREFIX)
if(NOT VANDREL_WINDOWS_PREFIX AND DEFINED ENV{VANDREL_WINDOWS_PREFIX})
  set(VANDREL_WINDOWS_PREFIX $ENV{VANDREL_WINDOWS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${VANDREL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the Windows libraries' .pc files.
if(VANDREL_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${VANDREL_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
