#!/usr/bin/env bash
# The shared library as a user of it gets it: installed from the build into
# a temporary prefix (the library and development components), it exports
# the C functions alone; the C example (examples/c/convert.c), compiled as
# C99 with warnings as errors, once through pkg-config and once through
# find_package, converts the example package from its file and from memory;
# the Python example calls the library through ctypes. Every output must be
# the command line's bytes.
#
#   bash installed_library_test.sh BUILD_DIR CHANGETOCON SOURCE_DIR
set -euo pipefail
build=$1 cli=$2 source=$3
cc=${CC:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for component in library development; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
library=$(find "$prefix" -name 'libchangetocon.so.1' -print -quit)
[ -n "$library" ] || { echo "the install holds no libchangetocon.so.1" >&2; exit 1; }
libdir=$(dirname "$library")
for file in "$prefix/include/changetocon.h" "$prefix/include/changetocon_version.h" "$libdir/libchangetocon.so" \
  "$libdir/pkgconfig/changetocon.pc" "$libdir/cmake/changetocon/changetoconConfig.cmake"; do
  [ -e "$file" ] || { echo "the install holds no $file" >&2; exit 1; }
done
[ "$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = libchangetocon.so.1 ] ||
  { echo "$library has not the soname libchangetocon.so.1" >&2; exit 1; }
# Defined dynamic symbols other than the C interface's (the version node is
# an absolute symbol, type A).
foreign=$(nm -D --defined-only "$library" | awk '$2 != "A" && $3 !~ /^changetocon_/ { print $3 }')
if [ -n "$foreign" ]; then
  echo "the library exports more than the C interface:" >&2
  head -20 <<<"$foreign" >&2
  exit 1
fi

mkdir "$work/package" "$work/cli"
cp "$source/examples/example.001" "$work/package/example.001"
"$cli" convert -q -o "$work/cli" "$work/package/example.001"
[ "$(ls "$work/cli" | wc -l)" = 9 ] || { echo "the command line wrote $(ls "$work/cli")" >&2; exit 1; }
same_as_cli() {
  if ! diff -r "$work/cli" "$1"; then
    echo "$2 wrote other files or bytes than the command line" >&2
    exit 1
  fi
}

echo "== C through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion changetocon)" = "$("$cli" --version | sed 's/^changetocon //')" ] ||
  { echo "changetocon.pc gives version $(pkg-config --modversion changetocon)" >&2; exit 1; }
# shellcheck disable=SC2046
"$cc" -std=c99 -pedantic -Wall -Werror -o "$work/convert-pc" "$source/examples/c/convert.c" \
  $(pkg-config --cflags --libs changetocon)
mkdir "$work/pc-file" "$work/pc-memory"
LD_LIBRARY_PATH=$libdir "$work/convert-pc" "$work/package/example.001" "$work/pc-file" "$work/pc-memory"
same_as_cli "$work/pc-file" "the C example from the file"
same_as_cli "$work/pc-memory" "the C example from memory"

echo "== C through find_package"
cmake -S "$source/examples/c" -B "$work/example-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  >"$work/configure.log" || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/example-build" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
mkdir "$work/cmake-file" "$work/cmake-memory"
"$work/example-build/convert" "$work/package/example.001" "$work/cmake-file" "$work/cmake-memory"
same_as_cli "$work/cmake-file" "the C example built with find_package, from the file,"
same_as_cli "$work/cmake-memory" "the C example built with find_package, from memory,"

echo "== Python through ctypes"
mkdir "$work/python-file" "$work/python-memory"
python3 "$source/examples/python/convert.py" "$library" "$work/package/example.001" "$work/python-file" \
  "$work/python-memory"
same_as_cli "$work/python-file" "the Python example from the file"
same_as_cli "$work/python-memory" "the Python example from memory"
# Nothing but the command line's outputs beside the package.
[ "$(ls "$work/package")" = example.001 ] || { echo "a conversion wrote beside the package" >&2; exit 1; }
echo "the installed library converted the example as the command line does"
