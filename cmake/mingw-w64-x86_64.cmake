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

# CLI11 is header-only and target-neutral, so Debian's copy for the host
# serves. Its package points at /usr/include, which must never reach the
# Windows compiler (glibc's headers would shadow the sysroot's), so the
# package and the CLI/ headers are linked alone into a prefix of their own.
set(CHANGETOCON_HOST_CLI11 /usr CACHE PATH "Prefix of the host's CLI11 (include/CLI, share/cmake/CLI11)")
if(NOT CMAKE_PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
  set(_cli11_prefix ${CMAKE_BINARY_DIR}/host-cli11)
  file(MAKE_DIRECTORY ${_cli11_prefix}/include ${_cli11_prefix}/share/cmake/CLI11)
  file(CREATE_LINK ${CHANGETOCON_HOST_CLI11}/include/CLI ${_cli11_prefix}/include/CLI SYMBOLIC)
  file(GLOB _cli11_configs ${CHANGETOCON_HOST_CLI11}/share/cmake/CLI11/*.cmake)
  file(COPY ${_cli11_configs} DESTINATION ${_cli11_prefix}/share/cmake/CLI11)
  set(CLI11_DIR ${_cli11_prefix}/share/cmake/CLI11 CACHE PATH "CLI11's CMake package" FORCE)
endif()

# nlohmann-json is header-only as well: the same for its package.
set(CHANGETOCON_HOST_NLOHMANN_JSON /usr CACHE PATH "Prefix of the host's nlohmann-json (include/nlohmann, share/cmake/nlohmann_json)")
if(NOT CMAKE_PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
  set(_json_prefix ${CMAKE_BINARY_DIR}/host-nlohmann-json)
  file(MAKE_DIRECTORY ${_json_prefix}/include ${_json_prefix}/share/cmake/nlohmann_json)
  file(CREATE_LINK ${CHANGETOCON_HOST_NLOHMANN_JSON}/include/nlohmann ${_json_prefix}/include/nlohmann SYMBOLIC)
  file(GLOB _json_configs ${CHANGETOCON_HOST_NLOHMANN_JSON}/share/cmake/nlohmann_json/*.cmake)
  file(COPY ${_json_configs} DESTINATION ${_json_prefix}/share/cmake/nlohmann_json)
  set(nlohmann_json_DIR ${_json_prefix}/share/cmake/nlohmann_json CACHE PATH "nlohmann-json's CMake package" FORCE)
endif()

set(CHANGETOCON_BUILD_GUI ON CACHE BOOL "The native Win32 window (Qt is not used on Windows)" FORCE)
set(CHANGETOCON_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests with")

find_program(CHANGETOCON_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT CHANGETOCON_WINE)
  find_program(CHANGETOCON_WINE NAMES wine64 wine)
endif()
if(CHANGETOCON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CHANGETOCON_WINE})
endif()
