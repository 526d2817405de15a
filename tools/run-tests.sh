#!/usr/bin/env bash
# Set up, build, and run every test: the unit, CLI and window tests; the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer; the
# command line and the writer's tests on FAT, exFAT and NTFS through FUSE;
# short fuzz runs; the Windows build under Wine; and the packages (the .deb
# installed, run and removed; the Windows zip).
# CHANGETOCON_QUICK=1 runs the first stage only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
# Every build here, and those of the scripts it runs, treats a warning as an error.
export CHANGETOCON_WERROR=ON

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHANGETOCON_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs"
[ "${CHANGETOCON_QUICK:-0}" = 1 ] && exit 0

echo "== clang-tidy (the checks in .clang-tidy)"
tools/tidy-check.sh build "$jobs"

echo "== real volumes (FAT, exFAT, NTFS through FUSE)"
tools/volume-test.sh build

echo "== sanitizers (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCHANGETOCON_SANITIZE=ON -DCHANGETOCON_BUILD_GUI=OFF \
  -DCHANGETOCON_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x fuzz/run.sh ]; then
  echo "== fuzzing"
  fuzz/run.sh "${CHANGETOCON_FUZZ_SECONDS:-45}"
fi

if [ -x tools/windows-test.sh ]; then
  echo "== Windows build under Wine"
  tools/windows-test.sh
fi

echo "== packages: the .deb installed with apt, the Windows zip"
tools/package-test.sh build build-windows
echo "all test stages passed"
