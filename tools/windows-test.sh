#!/usr/bin/env bash
# The Windows build, tested on Debian: cross-builds changetocon.exe and every
# test program with mingw-w64 (static, self-contained .exe files), runs the
# whole test suite under Wine, then converts the example package with
# changetocon.exe inside a folder with a Chinese name and checks that it
# writes the same bytes as the Linux build.
#
#   bash tools/windows-test.sh [BUILD_DIR]     (default: build-windows)
#
# The Linux reference build of the tool goes to BUILD_DIR/linux.
# CHANGETOCON_JOBS sets the build's parallel jobs (default: the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-windows}
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=${CHANGETOCON_JOBS:-$(nproc)}
SECONDS=0

echo "== Windows: packages"
packages=(cmake make g++ zlib1g-dev libcli11-dev nlohmann-json3-dev googletest
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

echo "== Windows: cross build in $build"
# Debian has no libdeflate for mingw: the Windows build streams every
# package through zlib (and must not pick up the build machine's libdeflate).
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCHANGETOCON_WITH_LIBDEFLATE=OFF >/dev/null
cmake --build "$build" -j"$jobs"
exe=$build/cli/changetocon.exe

# Self-contained: only DLLs that every Windows has may be imported.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
foreign=$(grep -viE '^(kernel32|msvcrt|shell32|user32|advapi32|ws2_32|api-ms-win-.*)\.dll$' <<<"$imports" || true)
if [ -n "$foreign" ]; then
  echo "changetocon.exe needs DLLs a Windows PC lacks: $foreign" >&2
  exit 1
fi

echo "== Windows: Linux reference build in $build/linux"
cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DCHANGETOCON_BUILD_GUI=OFF \
  -DCHANGETOCON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/linux" -j"$jobs" --target changetocon
linux_cli=$build/linux/cli/changetocon

# Wine in a prefix of its own, removed afterwards; one wineserver kept up for
# the whole run so that each program starts in a fraction of a second.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
work=$(mktemp -d)
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8  # Wine turns the Linux arguments into UTF-16 by the locale
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$WINEPREFIX"
"$wineserver" -p
# Wine's own services start with the prefix and stay up: started here, they
# hold the log file open rather than the pipes ctest waits on.
if ! "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log" >&2
  exit 1
fi

echo "== Windows: tests under Wine"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

echo "== Windows: changetocon.exe against the Linux build, in a folder with a Chinese name"
package=$root/examples/example.001
for side in linux windows; do
  mkdir -p "$work/$side/针织程序" "$work/$side/输出"
  cp "$package" "$work/$side/针织程序/花样.001"
done
# Beside the package with the default flags, then into another folder
# (given with its final separator) with both tables left unconverted.
(cd "$work/linux" &&
  "$linux_cli" convert -q 针织程序/花样.001 &&
  "$linux_cli" convert -q --no-stitch --no-speed -o 输出/ 针织程序/花样.001)
(cd "$work/windows" &&
  "$wine" "$exe" convert -q '针织程序\花样.001' &&
  "$wine" "$exe" convert -q --no-stitch --no-speed -o '输出\' '针织程序\花样.001')
for name in 针织程序/花样.con 针织程序/花样.stp 输出/花样.con 输出/花样.stp; do
  if [ ! -s "$work/linux/$name" ]; then
    echo "the Linux build wrote no $name" >&2
    exit 1
  fi
done
if ! diff -r "$work/linux" "$work/windows"; then
  echo "changetocon.exe wrote other files or bytes than the Linux build" >&2
  exit 1
fi
echo "changetocon.exe wrote the same $(find "$work/linux" -type f | wc -l) files as the Linux build"
echo "== Windows: passed in ${SECONDS}s"
