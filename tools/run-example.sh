#!/usr/bin/env bash
# Set up, build, and convert the bundled example package into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
mkdir -p out
build/cli/changetocon convert --verbose -o out examples/example.001
ls -l out
