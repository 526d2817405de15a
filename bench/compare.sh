#!/usr/bin/env bash
# Whole-process comparison of changetocon with the tools a user would pick
# instead, on the same generated packages, timed by hyperfine; peak memory
# of convert and unpack on a 1 GiB package whose bulk is one member of an
# unknown kind; and the throughput of `convert -j` over 200 small packages.
# Prints markdown tables.
#
# Usage: bench/compare.sh [BUILD_DIR] [DATA_DIR]
#   BUILD_DIR  a build with -DCHANGETOCON_BUILD_BENCH=ON (default: build-bench)
#   DATA_DIR   where the packages are made once and kept (default: /tmp/changetocon-bench)
# Needs: hyperfine, bsdtar (libarchive-tools), GNU time (time), jq, gzip, tar.
set -euo pipefail

build=$(realpath "${1:-build-bench}")
data=${2:-/tmp/changetocon-bench}
cli=$build/cli/changetocon
maker=$build/bench/make_bench_packages
bulk_bytes=$((1 << 30))
batch_count=200

missing=()
for tool in hyperfine bsdtar jq gzip tar; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/bin/time ] || missing+=("/usr/bin/time")
if [ ${#missing[@]} -gt 0 ]; then
  echo "compare.sh: missing ${missing[*]}; on Debian: apt-get install hyperfine libarchive-tools jq time" >&2
  exit 1
fi
for program in "$cli" "$maker"; do
  [ -x "$program" ] || { echo "compare.sh: no $program; build with -DCHANGETOCON_BUILD_BENCH=ON" >&2; exit 1; }
done

mkdir -p "$data"
data=$(realpath "$data")
if [ ! -f "$data/.complete" ]; then
  echo "making the packages in $data (about a minute)" >&2
  "$maker" "$data" --bulk "$bulk_bytes" --batch "$batch_count" >&2
  touch "$data/.complete"
fi
out=$data/out
json=$(mktemp -d)
trap 'rm -rf "$json" "$out"' EXIT

cores=$(nproc)
echo "Machine: $(uname -m), $cores cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Tools: $(hyperfine --version), $(bsdtar --version | cut -d' ' -f1-5), $(tar --version | head -1), $(gzip --version | head -1)"
echo

# Every command writes into an emptied directory; the emptying is not timed,
# and neither is the file system's work on the removed files (sync), which
# otherwise fell into the next timed run, more into some than others.
fresh="rm -rf '$out' && mkdir -p '$out' && sync"
echo "| package | tar | changetocon convert | changetocon unpack | gzip -dc > /dev/null | tar -xzf | bsdtar -xzf |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for size in 200KB 3MB 200MB; do
  pkg=$data/pkg-$size.001
  runs=(--min-runs 30 --warmup 3)
  [ "$size" = 200MB ] && runs=(--runs 10 --warmup 1)
  hyperfine --style none "${runs[@]}" --prepare "$fresh" --export-json "$json/$size.json" \
    -n convert "'$cli' convert -q -o '$out' '$pkg'" \
    -n unpack "'$cli' unpack -q -o '$out' '$pkg'" \
    -n gzip "gzip -dc '$pkg' > /dev/null" \
    -n tar "tar -xzf '$pkg' -C '$out'" \
    -n bsdtar "bsdtar -xzf '$pkg' -C '$out'" >/dev/null
  tar_bytes=$(gzip -l "$pkg" | awk 'NR == 2 { print $2 }')
  # Median times, each with its ratio to gzip -dc in brackets.
  jq -r --arg size "$size" --arg tar "$(awk -v b="$tar_bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }')" '
    (.results | map({key: .command, value: .median}) | from_entries) as $t
    | def cell(n): ($t[n] * 1000 | . * 10 | round / 10 | tostring) + " ms (" + ($t[n] / $t.gzip * 100 | round / 100 | tostring) + ")";
      "| \($size) | \($tar) | \(cell("convert")) | \(cell("unpack")) | \(cell("gzip")) | \(cell("tar")) | \(cell("bsdtar")) |"
  ' "$json/$size.json"
done
echo
echo "Median wall time of each whole process; in brackets, the ratio to gzip -dc."
echo
jq -r '
  (.results | map({key: .command, value: .median}) | from_entries) as $t
  | "convert / bsdtar -xzf on 200MB: \($t.convert / $t.bsdtar * 100 | round / 100)"' "$json/200MB.json"
jq -r '
  (.results | map({key: .command, value: .median}) | from_entries) as $t
  | "convert / gzip -dc on 3MB: \($t.convert / $t.gzip * 100 | round / 100)"' "$json/3MB.json"
echo

# Peak resident memory and page faults, from GNU time. Each first touch of
# a page is a fault, and on a virtual machine a costly one.
peak() {
  rm -rf "$out" && mkdir -p "$out"
  local status=0
  /usr/bin/time -v "$@" 2>"$json/time.txt" >/dev/null || status=$?
  awk -F': ' -v s="$status" '
    /Maximum resident set size/ { kb = $2 }
    /Minor \(reclaiming a frame\) page faults/ { faults = $2 }
    END { printf "%.1f MB, %d faults%s", kb / 1024, faults, s == 0 ? "" : " (exit " s ")" }' "$json/time.txt"
}
bulk=$data/bulk.001
echo "| peak memory, page faults | $(gzip -l "$bulk" | awk 'NR == 2 { printf "%.2f GiB", $2 / 2^30 }') package, bulk one unknown member | 200MB package |"
echo "|---|---:|---:|"
echo "| changetocon convert | $(peak "$cli" convert -q -o "$out" "$bulk") | $(peak "$cli" convert -q -o "$out" "$data/pkg-200MB.001") |"
echo "| changetocon unpack | $(peak "$cli" unpack -q -o "$out" "$bulk") | $(peak "$cli" unpack -q -o "$out" "$data/pkg-200MB.001") |"
echo "| bsdtar -xzf | $(peak bsdtar -xzf "$bulk" -C "$out") | $(peak bsdtar -xzf "$data/pkg-200MB.001" -C "$out") |"
echo

# Batches: the same 200KB package under 200 names, in one directory.
batch=$data/batch
clean_batch="find '$batch' -type f ! -name '*.001' -delete && sync"
hyperfine --style none --runs 10 --warmup 2 --prepare "$clean_batch" --export-json "$json/batch.json" \
  -n j1 "'$cli' convert -q -j 1 '$batch'/*.001" \
  -n j2 "'$cli' convert -q -j 2 '$batch'/*.001" >/dev/null
eval "$clean_batch"
jq -r --arg n "$batch_count" '
  (.results | map({key: .command, value: .median}) | from_entries) as $t
  | "| batch of \($n) 200KB packages | -j 1 | -j 2 |",
    "|---|---:|---:|",
    "| median wall time | \($t.j1 * 1000 | round) ms | \($t.j2 * 1000 | round) ms |",
    "| packages per second | \($n | tonumber / $t.j1 | round) | \($n | tonumber / $t.j2 | round) |",
    "",
    "-j 2 throughput / -j 1 throughput: \($t.j1 / $t.j2 * 100 | round / 100)"' "$json/batch.json"
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
