#!/usr/bin/env bash
# Runs clang-tidy, under the checks of the root .clang-tidy, over the
# project's own sources: every file of BUILD_DIR/compile_commands.json in
# this tree, except the tests, fuzz targets and benchmarks and what the
# build generates. Any diagnostic fails (the config makes warnings errors).
# Usage: tools/tidy-check.sh BUILD_DIR [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/tidy-check.sh BUILD_DIR [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
database="$build/compile_commands.json"
for tool in clang-tidy jq; do
  command -v "$tool" >/dev/null || { echo "tidy-check: no $tool (tools/setup.sh installs it)" >&2; exit 2; }
done
[ -f "$database" ] || { echo "tidy-check: no $database; configure the build first" >&2; exit 2; }
# The sources the build was configured from, which need not be this tree.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$source_dir" ] && root=$(cd "$source_dir" && pwd)

# A cross build (mingw-w64, for the Windows programs) is parsed as for its
# target, with its compiler's C++ library and the target's system headers;
# not GCC's own intrinsics headers, which clang's replace.
compiler=$(jq -r '.[0] | (.arguments[0] // (.command | split(" ")[0]))' "$database")
extra=()
case $(basename "$compiler") in
  *-w64-mingw32-*)
    target=$(basename "$compiler" | sed -E 's/-(g\+\+|c\+\+|gcc).*$//')
    extra+=("--target=$target")
    while IFS= read -r folder; do
      folder=$(realpath "$folder")
      case $folder in */include/c++ | */include/c++/* | */"$target"/include) extra+=("-isystem$folder") ;; esac
    done < <("$compiler" -E -x c++ - -v </dev/null 2>&1 | sed -n '/search starts here:/,/End of search list/s/^ //p')
    # CMake gives a DLL's sources a GCC flag clang does not take.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    jq 'map(if .command then .command |= gsub(" -fno-keep-inline-dllexport"; "") else . end)' "$database" \
      >"$scratch/compile_commands.json"
    ;;
esac

# The sources, and the folders they sit in, as the build lists them: a
# folder renamed or added needs no change here.
mapfile -t sources < <(jq -r --arg root "$root/" --arg build "$build/" '
    .[] | (if (.file | startswith("/")) then .file else .directory + "/" + .file end)
    | select(startswith($root) and (startswith($build) | not))
    | select(ltrimstr($root) | test("^(tests|fuzz|bench)/") | not)' "$database" | sort -u)
[ "${#sources[@]}" -gt 0 ] || { echo "tidy-check: no sources in $database" >&2; exit 2; }
echo "tidy-check: ${#sources[@]} files in $(printf '%s\n' "${sources[@]#"$root/"}" | cut -d/ -f1 | sort -u | tr '\n' ' ')"

if command -v run-clang-tidy >/dev/null; then
  # Its arguments are patterns over the database's files: one per file.
  patterns=()
  for source in "${sources[@]}"; do patterns+=("^$(printf '%s' "$source" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"); done
  set +e
  run-clang-tidy -quiet -p "${scratch:-$build}" -j "$jobs" "${extra[@]/#/-extra-arg=}" "${patterns[@]}" 2>&1 | grep -v -e '^clang-tidy.* -p=' -e ' warnings\? generated\.$'
  status=${PIPESTATUS[0]}
  set -e
else
  set +e
  printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" clang-tidy --quiet -p "${scratch:-$build}" "${extra[@]/#/--extra-arg=}" 2>&1 | grep -v ' warnings\? generated\.$'
  status=${PIPESTATUS[1]}
  set -e
fi
if [ "$status" != 0 ]; then
  echo "tidy-check: clang-tidy found faults (above)" >&2
  exit 1
fi
echo "tidy-check: clean"
