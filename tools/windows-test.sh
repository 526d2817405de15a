#!/usr/bin/env bash
# The Windows build, tested on Debian: cross-builds changetocon.exe, the
# window changetocon-gui.exe and every test program with mingw-w64 (static,
# self-contained .exe files), runs the whole test suite under Wine on a
# virtual display (the window's tests among them) and the tests of member
# names from a Chinese PC once more in Wine's code page 936, then converts
# the example package with changetocon.exe and through the window inside a
# folder with a Chinese name, and with a C program linking changetocon.dll,
# and checks that all write the same bytes as the Linux build.
# Then the window's layout, painting and results tests run again at 120 and
# 144 DPI. Last it captures the window into BUILD_DIR/window-windows.png, the
# window converting a batch into window-windows-busy.png, the batch's results
# into window-windows-batch.png, and the window maximized at 96 and 144 DPI
# into window-windows-maximized-96.png and -144.png, a batch of 300 maximized
# running and ended into window-windows-busy-maximized-96.png and
# window-windows-batch-maximized-96.png (and -144), and a package chosen at
# the form's size into window-windows-chosen.png (the pictures in docs/).
# Then it tests the installer (tools/windows-installer-test.sh).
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
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 fonts-wine
          xvfb fonts-wqy-microhei nsis python3 locales clang-tidy jq)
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
  -DCMAKE_BUILD_TYPE=Release -DCHANGETOCON_WITH_LIBDEFLATE=OFF -DCHANGETOCON_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
cmake --build "$build" --target windows-installer
echo "== Windows: clang-tidy over the Windows build's sources"
bash "$root/tools/tidy-check.sh" "$build" "$jobs"
exe=$build/cli/changetocon.exe
gui=$build/app/win/changetocon-gui.exe
screenshot=$build/tools/screenshot/win/changetocon-gui-screenshot.exe

# Self-contained: only DLLs that every Windows has may be imported.
for program in "$exe" "$gui" "$build/Changetocon/capi/changetocon.dll"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
  foreign=$(grep -viE '^(kernel32|msvcrt|shell32|user32|gdi32|comctl32|comdlg32|advapi32|ole32|ws2_32|api-ms-win-.*)\.dll$' \
    <<<"$imports" || true)
  if [ -n "$foreign" ]; then
    echo "$(basename "$program") needs DLLs a Windows PC lacks: $foreign" >&2
    exit 1
  fi
done

echo "== Windows: Linux reference build in $build/linux"
cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DCHANGETOCON_BUILD_GUI=OFF \
  -DCHANGETOCON_BUILD_TESTS=OFF -DCHANGETOCON_WERROR=ON >/dev/null
cmake --build "$build/linux" -j"$jobs" --target changetocon
linux_cli=$build/linux/cli/changetocon

# Wine in a prefix of its own, removed afterwards; one wineserver kept up for
# the whole run so that each program starts in a fraction of a second.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
work=$(mktemp -d)
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8  # Wine turns the Linux arguments into UTF-16 by the locale
xvfb_pid=""
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# The window's tests need a display: a virtual one on the first free number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(cat "$work/display")
mkdir "$WINEPREFIX"
"$wineserver" -p
# Wine's own services start with the prefix and stay up: started here, they
# hold the log file open rather than the pipes ctest waits on.
if ! "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log" >&2
  exit 1
fi
# Chinese texts need a CJK font: the form's Tahoma and the dialogs' font map
# to WenQuanYi Micro Hei. Windows open on a virtual desktop of Wine's own,
# which draws their frames (there is no window manager) and shows and hides
# them without waiting on one. The caption buttons' glyphs come from Wine's
# Marlett font.
for font in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "WenQuanYi Micro Hei" /f >/dev/null
done
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# Wine's desktop takes those settings when it starts, and wineboot started it
# before they were made: start the prefix's processes again so that windows
# come up on the virtual desktop, frames and all.
"$wineserver" -k || true
"$wineserver" -w
"$wineserver" -p
if ! "$wine" wineboot >>"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log" >&2
  exit 1
fi

echo "== Windows: tests under Wine"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

echo "== Windows: member names from a Chinese PC, in Wine's code page 936"
# Windows reads a member name that is not UTF-8 in its ANSI code page, which
# Wine takes from the locale (1252 under C.UTF-8, as above). Wine writes no
# Chinese file name without the locale, made here from Debian's sources.
mkdir "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8"
chinese=(env LOCPATH="$work/locale" LC_ALL=zh_CN.UTF-8 CHANGETOCON_CLI="Z:$exe")
"${chinese[@]}" "$wine" "$build/tests/membernametext_test.exe" --gtest_brief=1
"${chinese[@]}" "$wine" "$build/tests/unpack_test.exe" --gtest_brief=1
"${chinese[@]}" "$wine" "$build/tests/cli_test.exe" --gtest_brief=1 --gtest_filter='*ChinesePc*'

# The user's DPI (Wine's LogPixels), taken by the programs started after it.
set_dpi() {
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  "$wineserver" -k || true
  "$wineserver" -w
  "$wineserver" -p
  "$wine" wineboot >>"$work/wineboot.log" 2>&1
}

echo "== Windows: the window's layout, painting and results at 120 and 144 DPI"
for dpi in 120 144; do
  set_dpi "$dpi"
  for test in win_results_test win_mainwindow_test; do
    "$wine" "$build/tests/win/$test.exe" --gtest_brief=1 \
      --gtest_filter='-*ConvertsGivenPackage*'
  done
done
set_dpi 96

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

echo "== Windows: a C program linking changetocon.dll against the Linux build"
# The DLL, its import library and header as the zip holds them; the example
# compiled as C99 with mingw-w64's gcc converts the example package from its
# file and from memory.
for component in library development; do
  cmake --install "$build" --prefix "$work/library" --component "$component" >/dev/null
done
x86_64-w64-mingw32-gcc -std=c99 -pedantic -Wall -Werror -I"$work/library/include" -o "$work/library/convert.exe" \
  "$root/examples/c/convert.c" "$work/library/lib/libchangetocon.dll.a"
mkdir -p "$work/library/package" "$work/library/linux" "$work/library/file" "$work/library/memory"
cp "$package" "$work/library/package/example.001"
"$linux_cli" convert -q -o "$work/library/linux" "$work/library/package/example.001"
(cd "$work/library" && "$wine" ./convert.exe 'package\example.001' file memory >/dev/null)
for side in file memory; do
  if ! diff -r "$work/library/linux" "$work/library/$side"; then
    echo "changetocon.dll wrote other files or bytes from $side than the Linux build" >&2
    exit 1
  fi
done
echo "changetocon.dll converted the example from its file and from memory as the Linux build does"

echo "== Windows: changetocon.exe's messages through a pipe, as UTF-8"
# A console gets them as UTF-16; a pipe or a file the Linux build's bytes
# (but for the path separator and CRLF line ends).
for side in linux windows; do
  cli=$linux_cli separator=/
  if [ $side = windows ]; then cli="$wine $exe" separator='\'; fi
  (cd "$work/$side" &&
    $cli convert "针织程序${separator}花样.001" "针织程序${separator}没有.001" >"$work/$side.out" 2>"$work/$side.err" || true)
  tr -d '\r' <"$work/$side.out" | tr '\\' / >"$work/$side.out.slashes"
  tr -d '\r' <"$work/$side.err" | tr '\\' / >"$work/$side.err.slashes"
done
grep -q '花样.con' "$work/linux.out" || { echo "the Linux build printed no wrote line" >&2; exit 1; }
if ! cmp "$work/linux.out.slashes" "$work/windows.out.slashes" || ! cmp "$work/linux.err.slashes" "$work/windows.err.slashes"; then
  echo "changetocon.exe printed other bytes than the Linux build" >&2
  exit 1
fi
rm -f "$work"/linux.* "$work"/windows.*

echo "== Windows: changetocon-gui.exe against the Linux build, in a folder with a Chinese name"
# The window's test picks the package in the form, presses the convert button
# and checks the box it shows; the files must be those of the Linux build.
mkdir -p "$work/gui/针织程序"
cp "$package" "$work/gui/针织程序/花样.001"
CHANGETOCON_GUI_PACKAGE="Z:$(tr / '\\' <<<"$work/gui/针织程序/花样.001")" \
  "$wine" "$build/tests/win/win_mainwindow_test.exe" --gtest_filter='*ConvertsGivenPackage*' --gtest_brief=1
if ! diff -r "$work/linux/针织程序" "$work/gui/针织程序"; then
  echo "changetocon-gui.exe wrote other files or bytes than the Linux build" >&2
  exit 1
fi
echo "changetocon-gui.exe wrote the same $(find "$work/gui" -type f | wc -l) files as the Linux build"

echo "== Windows: the window captured into $build/window-windows*.png, in Chinese and in English"
shots=("$build/window-windows.png" "$build/window-windows-busy.png" "$build/window-windows-batch.png")
rm -f "${shots[@]}"
windows_paths=()
for shot in "${shots[@]}"; do windows_paths+=("Z:$(tr / '\\' <<<"$shot")"); done
"$wine" "$screenshot" "${windows_paths[@]}"
# The window in English, as it opens.
shot=$build/window-windows-en.png
rm -f "$shot"
"$wine" "$screenshot" --lang en "Z:$(tr / '\\' <<<"$shot")"
shots+=("$shot")
# A package chosen at the form's size: the plan folded into its line.
shot=$build/window-windows-chosen.png
rm -f "$shot"
"$wine" "$screenshot" --chosen "Z:$(tr / '\\' <<<"$shot")"
shots+=("$shot")
for dpi in 96 144; do
  shot=$build/window-windows-maximized-$dpi.png
  rm -f "$shot"
  set_dpi "$dpi"
  "$wine" "$screenshot" --maximized "Z:$(tr / '\\' <<<"$shot")"
  shots+=("$shot")
  # A batch of 300 maximized: its list part-way, then ended.
  busy=$build/window-windows-busy-maximized-$dpi.png
  ended=$build/window-windows-batch-maximized-$dpi.png
  rm -f "$busy" "$ended"
  "$wine" "$screenshot" --batch-maximized "Z:$(tr / '\\' <<<"$busy")" \
    "Z:$(tr / '\\' <<<"$ended")"
  shots+=("$busy" "$ended")
done
set_dpi 96
for shot in "${shots[@]}"; do
  if [ ! -f "$shot" ] || [ "$(head -c 4 "$shot" | tail -c 3)" != PNG ]; then
    echo "changetocon-gui-screenshot.exe wrote no PNG $(basename "$shot")" >&2
    exit 1
  fi
done
# The installer, in a Wine prefix of its own.
bash "$root/tools/windows-installer-test.sh" "$build"
echo "== Windows: passed in ${SECONDS}s"
