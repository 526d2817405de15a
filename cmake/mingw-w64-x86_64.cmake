# Cross build for 64-bit Windows with Debian's mingw-w64 compiler
# (g++-mingw-w64-x86-64-posix, zlib from libz-mingw-w64-dev):
#
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Every .exe is linked statically (C and C++ runtimes, winpthread, zlib), so it
# runs on a bare Windows PC, or under Wine, with no DLL beside it. The window
# is the native Win32 one (app/win), changetocon-gui.exe. GoogleTest is compiled from
# Debian's sources, since Debian ships it prebuilt only for the build machine,
# and the tests run through Wine as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
# The posix flavour: its libstdc++ has std::thread and std::mutex.
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# Look for libraries and headers in the mingw sysroot only, programs on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib's static archive, not its DLL's import library (libz.dll.a), which
# the search would otherwise prefer.
set(ZLIB_LIBRARY /usr/${MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib, linked statically")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CLI11 and nlohmann-json are header-only and target-neutral, so Debian's
# copies for the host serve. Their packages point at /usr/include, which
# must never reach the Windows compiler (glibc's headers would shadow the
# sysroot's), so each package and its headers are linked alone into a
# prefix of their own.
function(changetocon_host_header_package package headers host_prefix)
  if(CMAKE_PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
    return()
  endif()
  set(prefix ${CMAKE_BINARY_DIR}/host-${package})
  file(MAKE_DIRECTORY ${prefix}/include ${prefix}/share/cmake/${package})
  file(CREATE_LINK ${host_prefix}/include/${headers} ${prefix}/include/${headers} SYMBOLIC)
  file(GLOB configs ${host_prefix}/share/cmake/${package}/*.cmake)
  file(COPY ${configs} DESTINATION ${prefix}/share/cmake/${package})
  set(${package}_DIR ${prefix}/share/cmake/${package} CACHE PATH "${package}'s CMake package" FORCE)
endfunction()
set(CHANGETOCON_HOST_CLI11 /usr CACHE PATH "Prefix of the host's CLI11 (include/CLI, share/cmake/CLI11)")
set(CHANGETOCON_HOST_NLOHMANN_JSON /usr CACHE PATH "Prefix of the host's nlohmann-json (include/nlohmann, share/cmake/nlohmann_json)")
changetocon_host_header_package(CLI11 CLI ${CHANGETOCON_HOST_CLI11})
changetocon_host_header_package(nlohmann_json nlohmann ${CHANGETOCON_HOST_NLOHMANN_JSON})

set(CHANGETOCON_BUILD_GUI ON CACHE BOOL "The native Win32 window (Qt is not used on Windows)" FORCE)
set(CHANGETOCON_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests with")

find_program(CHANGETOCON_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT CHANGETOCON_WINE)
  find_program(CHANGETOCON_WINE NAMES wine64 wine)
endif()
if(CHANGETOCON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CHANGETOCON_WINE})
endif()
