#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a bounded time.
#
#   fuzz/run.sh [SECONDS_PER_TARGET [TARGET...]]     (default: 60 s, every target)
#
# A crash, leak, timeout, out-of-memory or broken promise fails the run
# (exit 1); the input that caused it is copied to fuzz/regressions/TARGET/,
# which CTest replays from then on (commit it with the fix), and printed as
# base64 so that it survives a CI run's throwaway clone.
# Environment: CHANGETOCON_FUZZ_BUILD (build directory, default build-fuzz),
# CHANGETOCON_FUZZ_WORK (grown corpora and logs, default BUILD/fuzz-work),
# CHANGETOCON_FUZZ_JOBS (targets run at once, default 1).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
all_targets=(convert_package unpack_package row_table pattern_image row_parameters yarn_merge control_table
  parameter_tables gunzip)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
build=${CHANGETOCON_FUZZ_BUILD:-$root/build-fuzz}
work=${CHANGETOCON_FUZZ_WORK:-$build/fuzz-work}
jobs=${CHANGETOCON_FUZZ_JOBS:-1}

echo "fuzz: building ${#targets[@]} targets with clang in $build"
mkdir -p "$build" "$work"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCHANGETOCON_FUZZ=ON -DCHANGETOCON_BUILD_TESTS=OFF -DCHANGETOCON_BUILD_GUI=OFF -DCHANGETOCON_WERROR=ON \
  >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; exit 1; }

# One target: its grown corpus comes first (libFuzzer adds new inputs
# there); the committed seeds and regression inputs are only read.
run_target() {
  local target=$1
  local corpus=$work/corpus/$target artifacts=$work/artifacts/$target log=$work/$target.log
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/*
  local inputs=("$corpus" "$root/fuzz/corpus/$target")
  [ -d "$root/fuzz/regressions/$target" ] && inputs+=("$root/fuzz/regressions/$target")
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/fuzz/changetocon.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "${inputs[@]}" >"$log" 2>&1
  echo $? >"$work/$target.status"
}

running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for target in "${targets[@]}"; do
  log=$work/$target.log
  status=$(cat "$work/$target.status" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  printf 'fuzz: %-17s %s executions, %s, exit %s\n' "$target" "${execs:-?}" "${coverage:-no coverage line}" \
    "$status"
  if [ "$status" != 0 ]; then
    failed=1
    mkdir -p "$root/fuzz/regressions/$target"
    for artifact in "$work/artifacts/$target"/*; do
      [ -f "$artifact" ] || continue
      cp "$artifact" "$root/fuzz/regressions/$target/"
      echo "fuzz: $target: saved $(basename "$artifact") to fuzz/regressions/$target/"
      # CI works in a throwaway clone: the log keeps the input too.
      echo "fuzz: $target: $(basename "$artifact") as base64 (base64 -d > FILE to restore):"
      base64 "$artifact"
    done
    tail -60 "$log"
  fi
done
exit "$failed"
