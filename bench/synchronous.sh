#!/usr/bin/env bash
# The cost of --synchronous: convert and unpack with and without it on the
# generated packages, and a batch of 200 small packages with -j, timed by
# hyperfine into an emptied directory. Prints a markdown table.
#
# Usage: bench/synchronous.sh [BUILD_DIR] [DATA_DIR]
#   BUILD_DIR  a build with -DCHANGETOCON_BUILD_BENCH=ON (default: build-bench)
#   DATA_DIR   where the packages are made once and kept (default: /tmp/changetocon-bench)
# Needs: hyperfine, jq.
set -euo pipefail

build=$(realpath "${1:-build-bench}")
data=${2:-/tmp/changetocon-bench}
cli=$build/cli/changetocon
maker=$build/bench/make_bench_packages
for tool in hyperfine jq; do
  command -v "$tool" >/dev/null || { echo "synchronous.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$data"
data=$(realpath "$data")
if [ ! -f "$data/pkg-3MB.001" ] || [ ! -d "$data/batch" ]; then
  "$maker" "$data" --batch 200 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
fresh="rm -rf $out && mkdir $out && sync"

median() { jq -r ".results[$1].median * 1000 | floor" "$work/t.json"; }

echo "| command | package | default | --synchronous | ratio |"
echo "|---|---|---:|---:|---:|"
for command in convert unpack; do
  for size in 200KB 3MB 200MB; do
    package=$data/pkg-$size.001
    runs=30
    [ "$size" = 200MB ] && runs=5
    hyperfine --style none --runs "$runs" --warmup 1 --prepare "$fresh" --export-json "$work/t.json" \
      "$cli $command -q -o $out $package" "$cli $command -q --synchronous -o $out $package" >/dev/null
    a=$(median 0)
    b=$(median 1)
    echo "| $command | $size | $a ms | $b ms | $(awk "BEGIN { printf \"%.1f\", $b / $a }") |"
  done
done
batch=("$data"/batch/*.001)
hyperfine --style none --runs 5 --warmup 1 --prepare "$fresh" --export-json "$work/t.json" \
  "$cli convert -q -j 2 -o $out ${batch[*]}" "$cli convert -q -j 2 --synchronous -o $out ${batch[*]}" >/dev/null
echo "| convert -j 2 | 200 x 200KB | $(median 0) ms | $(median 1) ms | $(awk "BEGIN { printf \"%.1f\", $(median 1) / $(median 0) }") |"
