# Cross-building for 64-bit Windows on Debian with its MinGW-w64 (the posix-threads compilers, which
# the framework's std::thread and std::mutex need):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake
# scripts/build-windows.sh does this, with the Debian packages and sources it takes.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZU_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZU_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZU_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZU_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${ZU_MINGW_TRIPLET}-strip CACHE FILEPATH "")

# Libraries and headers come from the MinGW tree (zlib from libz-mingw-w64-dev) and from the
# libraries the build makes for the target (cmake/WindowsLibraries.cmake); programs are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${ZU_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework's CMake support is architecture-independent: the host's multiarch copy serves,
# and with it the host's juceaide, which the build runs to write the bundles' descriptions.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")

# The outputs need nothing but Windows' own DLLs: the C++ runtime, libgcc and winpthread are linked
# in. (A plug-in that carried a DLL beside it would find the host's copy, or none.)
foreach(kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

# What the build runs of its own making (the preset writer) runs under Wine, in a prefix of the
# build tree's own (scripts/wine-env.sh sets up the same), quiet and without its crash debugger.
find_program(ZU_WINE wine)
if(ZU_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;WINEARCH=win64;WINEPREFIX=${CMAKE_BINARY_DIR}/wine;HOME=${CMAKE_BINARY_DIR}/wine-home;WINEDEBUG=-all;WINEDLLOVERRIDES=winedbg.exe,winemenubuilder.exe,mscoree,mshtml=d;${ZU_WINE}")
endif()
