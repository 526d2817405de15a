#!/usr/bin/env bash
# Writing cost of two builds side by side: the 44 MB package (the 200MB tar)
# converted into an empty folder and into one that holds its outputs, and a
# batch of 2,000 small packages into one -o folder at -j 1, 2, 4 and 8, first
# into an empty folder, then replacing that run's outputs. Two lines that are
# no conversion frame it: `xargs -P8 gzip -dc` over the same packages (what
# inflating alone costs on eight cores) and `-j 8` with the outputs beside
# the packages in eight folders (what the batch costs when its workers share
# no folder). Each timed command runs pinned to the same cores. Prints a
# markdown table of medians.
#
# Usage: bench/set-bench.sh BEFORE_BUILD [AFTER_BUILD]
#   each BUILD a build folder with cli/changetocon; the packages are made with
#   the first build's bench/make_bench_packages (-DCHANGETOCON_BUILD_BENCH=ON)
# Environment:
#   DATA_DIR  packages, made once and kept (default /tmp/changetocon-set-bench)
#   OUT_DIR   where the outputs go (default DATA_DIR/out); point it at another
#             volume (FAT, exFAT through FUSE) to measure the writer there
#   CPUS      the cores to pin to (default: the last 8)
#   RUNS      runs of each command (default 5)
#   PARTS     "packages", "batch" or both (default "packages batch"); on a slow
#             volume, "packages" alone
# Needs: hyperfine, jq, gzip, taskset (util-linux).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bench/set-bench.sh BEFORE_BUILD [AFTER_BUILD]" >&2
  exit 64
fi
builds=()
for build in "$@"; do
  builds+=("$(realpath "$build")")
  [ -x "$build/cli/changetocon" ] || { echo "set-bench.sh: no $build/cli/changetocon" >&2; exit 1; }
done
labels=(before after)
[ ${#builds[@]} -eq 1 ] && labels=(build)
for tool in hyperfine jq gzip taskset; do
  command -v "$tool" >/dev/null || { echo "set-bench.sh: missing $tool (Debian: apt-get install hyperfine jq gzip util-linux)" >&2; exit 1; }
done

batch_count=2000
data=${DATA_DIR:-/tmp/changetocon-set-bench}
mkdir -p "$data"
data=$(realpath "$data")
out_root=${OUT_DIR:-$data/out}
mkdir -p "$out_root"
out_root=$(realpath "$out_root")
runs=${RUNS:-5}
parts=${PARTS:-packages batch}
cores=$(nproc)
cpus=${CPUS:-$((cores > 8 ? cores - 8 : 0))-$((cores - 1))}
pin="taskset -c $cpus"

if [ ! -f "$data/.complete-$batch_count" ]; then
  maker=${builds[0]}/bench/make_bench_packages
  [ -x "$maker" ] || { echo "set-bench.sh: no $maker; build with -DCHANGETOCON_BUILD_BENCH=ON" >&2; exit 1; }
  echo "making the packages in $data (about half a minute)" >&2
  "$maker" "$data" --batch "$batch_count" >&2
  # The same packages in eight folders, for the line whose workers share none.
  rm -rf "$data/spread"
  i=0
  for package in "$data"/batch/*.001; do
    mkdir -p "$data/spread/$((i % 8))"
    cp "$package" "$data/spread/$((i % 8))/"
    i=$((i + 1))
  done
  touch "$data/.complete-$batch_count"
fi
big=$data/pkg-200MB.001
small=$data/pkg-3MB.001
batch=("$data"/batch/*.001)
spread=("$data"/spread/*/*.001)
list=$data/batch.list
printf '%s\0' "${batch[@]}" >"$list"
work=$(mktemp -d)
out=$out_root/set-bench-out
trap 'rm -rf "$work" "$out"; find "$data/spread" -type f ! -name "*.001" -delete 2>/dev/null || true' EXIT

echo "Machine: $(uname -m), $cores cores, pinned to $cpus; $(uname -sr); outputs on $(df -T "$out_root" | awk 'NR == 2 { print $2 }') ($out_root)"
echo "44 MB package: $(stat -c %s "$big") bytes; 3MB: $(stat -c %s "$small") bytes; batch: $batch_count packages of $(stat -c %s "${batch[0]}") bytes; $runs runs each"
echo

# One hyperfine call per measurement, the builds one after the other in it,
# so that both see the same load. Prints: name, load before, median per build.
fresh="rm -rf '$out' && mkdir -p '$out' && sync"
measure() {  # NAME PREPARE WARMUP COMMAND-WITH-@CLI@
  local name=$1 prepare=$2 warmup=$3 command=$4 args=() load
  for i in "${!builds[@]}"; do
    args+=(-n "${labels[$i]}" "$pin ${command//@CLI@/${builds[$i]}/cli/changetocon}")
  done
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  hyperfine --style none --runs "$runs" --warmup "$warmup" --prepare "$prepare" \
    --export-json "$work/$name.json" "${args[@]}" >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  jq -r --arg name "$name" --arg load "$load" '[$name, $load] + [.results[].median | tostring] | join("\t")' \
    "$work/$name.json" >>"$work/rows.tsv"
}

: >"$work/rows.tsv"
if [[ " $parts " == *" packages "* ]]; then
  # The small package beside the large one: what replacing adds should not
  # grow with the outputs' size. The warm-up run leaves the outputs that each
  # timed run then replaces.
  measure "3MB fresh" "$fresh" 1 "@CLI@ convert -q -o '$out' '$small'"
  measure "3MB replacing" "sync" 1 "@CLI@ convert -q -o '$out' '$small'"
  measure "44MB fresh" "$fresh" 1 "@CLI@ convert -q -o '$out' '$big'"
  measure "44MB replacing" "sync" 1 "@CLI@ convert -q -o '$out' '$big'"
fi
if [[ " $parts " == *" batch "* ]]; then
  for jobs in 1 2 4 8; do
    measure "batch -j $jobs fresh" "$fresh" 0 "@CLI@ convert -q -j $jobs -o '$out' ${batch[*]}"
    measure "batch -j $jobs replacing" "sync" 1 "@CLI@ convert -q -j $jobs -o '$out' ${batch[*]}"
  done
  measure "batch -j 8, 8 folders" "find '$data/spread' -type f ! -name '*.001' -delete && sync" 0 \
    "@CLI@ convert -q -j 8 ${spread[*]}"
fi
# Eight gzip processes of 250 packages each (xargs would otherwise hand all
# 2,000 to one process); the same for every build.
if [[ " $parts " == *" batch "* ]]; then
  hyperfine --style none --runs "$runs" --warmup 1 --export-json "$work/gzip.json" \
    "$pin sh -c \"xargs -0 -P8 -n $((batch_count / 8)) gzip -dc < '$list' > /dev/null\"" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
fi

header="| measurement | load before |"
rule="|---|---|"
for label in "${labels[@]}"; do
  header+=" $label |"
  rule+="---:|"
done
if [ ${#builds[@]} -eq 2 ]; then
  header+=" after / before |"
  rule+="---:|"
fi
echo "$header"
echo "$rule"
awk -F'\t' -v two=$(( ${#builds[@]} == 2 )) '
  function ms(s) { return sprintf("%.0f ms", s * 1000) }
  {
    line = "| " $1 " | " $2 " |"
    for (i = 3; i <= NF; ++i) {
      cell = ms($i)
      # Batch lines: the share of the same build'"'"'s -j 1 time, in brackets.
      if ($1 ~ /^batch -j [248] (fresh|replacing)$/) {
        kind = ($1 ~ /replacing/) ? "replacing" : "fresh"
        cell = cell " (" sprintf("%.2f", $i / j1[kind, i]) " of -j 1)"
      }
      if ($1 == "batch -j 8, 8 folders") cell = cell " (" sprintf("%.2f", $i / j1["fresh", i]) " of -j 1)"
      line = line " " cell " |"
      if ($1 ~ /^batch -j 1 /) j1[($1 ~ /replacing/) ? "replacing" : "fresh", i] = $i
    }
    if (two) line = line " " sprintf("%.2f", $4 / $3) " |"
    print line
  }' "$work/rows.tsv"
echo
if [ -f "$work/gzip.json" ]; then
  floor=$(jq -r '.results[0].median' "$work/gzip.json")
  echo "xargs -P8 -n $((batch_count / 8)) gzip -dc over the batch: $(awk -v s="$floor" 'BEGIN { printf "%.0f ms", s * 1000 }')"
fi
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
