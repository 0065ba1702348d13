# Cross-build a Windows console quorl.exe with MinGW-w64 and run its tests
# under wine. Debian: g++-mingw-w64-x86-64-posix wine64
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian installs the wine64 loader outside PATH. A prefix of the build's own
# keeps test runs away from the user's wine set-up; no Mono or Gecko for it.
find_program(QUORL_WINE64 NAMES wine64 wine PATHS /usr/lib/wine REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(QUORL_WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(QUORL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(QUORL_WINE_ENV WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEPREFIX=${QUORL_WINE_PREFIX})
set(CMAKE_CROSSCOMPILING_EMULATOR env ${QUORL_WINE_ENV} ${QUORL_WINE64})
