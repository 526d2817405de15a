#!/usr/bin/env bash
# The command line and the writer's own tests on the volumes technicians
# write to: FAT (fusefat), exFAT (exfat-fuse) and NTFS (ntfs-3g), each an
# image file mounted through FUSE, whose answers differ from a local disk's
# (calls that fail with ENOSYS or EPERM: fchmod, links; modes and owners not
# kept; names that ignore case; a rename that is not one step).
# Usage: tools/volume-test.sh BUILD_DIR   (as root; installs the drivers)
# One line per scenario and volume; exits non-zero when any fails.
set -uo pipefail
build=$(realpath "${1:?usage: tools/volume-test.sh BUILD_DIR}")
cli=$build/cli/changetocon
tests=$build/tests
source_dir=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -e /dev/fuse ]; then
  echo "real volumes: skipped: this machine has no /dev/fuse"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "real volumes: skipped: mounting images needs root"
  exit 0
fi
for program in "$cli" "$build/tools/make_volume_packages" "$tests/crash_test"; do
  [ -x "$program" ] || { echo "real volumes: $program is missing: build $build first"; exit 1; }
done

work=$(mktemp -d /tmp/changetocon-volumes.XXXXXX)
mounted=()  # mount points, each with its driver's process id and loop device: "POINT PID DEVICE"

# A FUSE driver that stopped answering holds every call on its volume:
# abort its connection, so that unmount and the waiting callers go on.
abort_connection() {
  local id
  id=$(awk -v point="$1" '$5 == point { split($3, dev, ":"); print dev[2] }' /proc/self/mountinfo)
  [ -n "$id" ] || return 0
  mountpoint -q /sys/fs/fuse/connections || mount -t fusectl none /sys/fs/fuse/connections 2>/dev/null
  [ -w "/sys/fs/fuse/connections/$id/abort" ] && echo 1 >"/sys/fs/fuse/connections/$id/abort"
}

unmount_volumes() {
  local entry point pid device
  for entry in "${mounted[@]}"; do
    read -r point pid device <<<"$entry"
    if ! timeout 10 fusermount -u "$point" 2>/dev/null && ! timeout 10 umount "$point" 2>/dev/null; then
      abort_connection "$point"
      umount -l "$point" 2>/dev/null
      [ "$pid" != - ] && kill -9 "$pid" 2>/dev/null
    fi
    [ "$device" != - ] && losetup -d "$device" 2>/dev/null
  done
  mounted=()
}
trap 'unmount_volumes; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Installs Debian packages, refreshing the lists once if one is not found.
lists_updated=0
install() {
  local package missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ "${#missing[@]}" = 0 ] && return 0
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 && return 0
  [ "$lists_updated" = 1 ] && return 1
  lists_updated=1
  apt-get update -qq >/dev/null 2>&1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1
}

# Makes, formats and mounts one volume through its FUSE driver at
# $work/mnt/NAME, afresh each time; sets $reason and fails when it cannot.
mount_volume() {
  local name=$1 image=$work/$1.img point=$work/mnt/$1 device=- pid
  mkdir -p "$point"
  rm -f "$image"
  truncate -s 512M "$image"
  case $name in
    FAT)
      install dosfstools fusefat || { reason="cannot install dosfstools and fusefat"; return 1; }
      mkfs.vfat -F 32 -n CTCFAT "$image" >/dev/null || { reason="mkfs.vfat failed"; return 1; }
      # fusefat takes the image file itself.
      fusefat -o rw+ "$image" "$point" >/dev/null 2>&1 || { reason="fusefat cannot mount the image"; return 1; }
      ;;
    exFAT)
      install exfatprogs exfat-fuse || { reason="cannot install exfatprogs and exfat-fuse"; return 1; }
      mkfs.exfat -L CTCEXFAT "$image" >/dev/null || { reason="mkfs.exfat failed"; return 1; }
      device=$(losetup -f --show "$image") || { reason="no free loop device"; return 1; }
      mount.exfat-fuse "$device" "$point" >/dev/null 2>&1 ||
        { losetup -d "$device"; reason="exfat-fuse cannot mount $device"; return 1; }
      ;;
    NTFS)
      install ntfs-3g || { reason="cannot install ntfs-3g"; return 1; }
      mkntfs -F -Q -q -L CTCNTFS "$image" >/dev/null 2>&1 || { reason="mkntfs failed"; return 1; }
      device=$(losetup -f --show "$image") || { reason="no free loop device"; return 1; }
      ntfs-3g "$device" "$point" >/dev/null 2>&1 || { losetup -d "$device"; reason="ntfs-3g cannot mount $device"; return 1; }
      ;;
  esac
  # The driver's own process: the one whose arguments end with this folder, made for this run.
  pid=$(pgrep -n -f -- " $point\$" || echo -)
  mounted+=("$point $pid $device")
  case $(findmnt -n -o FSTYPE --target "$point") in
    fuse*) ;;
    *) reason="$point is not a FUSE mount"; return 1 ;;
  esac
}

# --- Steps and checks; each failure appends one line to $failure ---------------

failure=""
fail() { failure+="${failure:+; }$*"; }

# guarded COMMAND...: runs COMMAND with its output in $guarded_output and
# its exit status as the function's. After 120 s it is killed, and the
# current volume's FUSE connection aborted: a process waiting on a driver
# that stopped answering cannot die until its call returns (status 137).
guarded() {
  local log pid status waited=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null
    [ -n "${point:-}" ] && abort_connection "$point"
    wait "$pid" 2>/dev/null
    status=137
  else
    wait "$pid"
    status=$?
  fi
  guarded_output=$(cat "$log")
  rm -f "$log"
  return "$status"
}

# step EXPECTED_EXIT WHAT COMMAND...: runs COMMAND; a different exit status
# is a failure quoting the command's first lines of output.
step() {
  local expected=$1 what=$2 output status
  shift 2
  guarded "$@"
  status=$?
  output=$guarded_output
  [ "$status" = 137 ] && output="killed after 120 s: the volume's driver may have stopped answering"
  if [ "$status" != "$expected" ]; then
    fail "$what: exit $status, not $expected: $(printf '%s' "$output" | grep -v '^$' | head -n 3 | tr '\n' '|')"
    return 1
  fi
}

# No run leaves a temporary or a lock behind.
no_leftovers() {
  local left
  left=$(find "$1" \( -name '.*.ctc-*' -o -name '.ctc-*.lock' \) -printf '%P ' 2>/dev/null | head -c 300)
  [ -z "$left" ] || fail "left behind: $left"
}

# The two folders hold the same names and bytes.
same_tree() {
  local difference
  difference=$(diff -r "$1" "$2" 2>&1 | head -n 3 | tr '\n' '|')
  [ -z "$difference" ] || fail "differs from the same run on the local disk: $difference"
}

packages=$work/packages
example=$source_dir/examples/example.001

# --- Scenarios: each takes its folder, made empty ------------------------------

scenario_convert() {
  cp "$example" "$1/pkg.001"
  step 0 "convert" "$cli" convert "$1/pkg.001"
}

scenario_convert_again() {
  cp "$example" "$1/pkg.001"
  step 0 "convert" "$cli" convert "$1/pkg.001" &&
    step 0 "convert again" "$cli" convert "$1/pkg.001" &&
    rm "$1/pkg.001" && cp "$packages/new/p001.001" "$1/pkg.001" &&
    step 0 "convert another package of that name" "$cli" convert "$1/pkg.001"
}

scenario_unpack_twice() {
  cp "$example" "$1/pkg.001"
  step 0 "unpack" "$cli" unpack "$1/pkg.001" && step 0 "unpack again" "$cli" unpack "$1/pkg.001"
}

scenario_output_folder() {
  cp "$example" "$1/pkg.001"
  step 0 "convert -o into a new folder" "$cli" convert -o "$1/made/deeper" "$1/pkg.001" &&
    step 0 "unpack -o into a new folder" "$cli" unpack -o "$1/unpacked" "$1/pkg.001"
}

scenario_batch() {
  step 0 "batch" "$cli" convert -q -o "$1/out" "$packages/old" &&
    step 0 "batch again, replacing every output" "$cli" convert -q -o "$1/out" "$packages/new"
}

# The outputs of each package in $1 are all those of its old conversion
# ($2) or all those of its new one ($3).
each_set_old_or_new() {
  local package stem old new now
  for package in "$packages"/interrupted-new/*.001; do
    stem=$(basename "$package" .001)
    now=$(cd "$1" && find . -maxdepth 1 -type f -name "$stem.*" -exec md5sum {} + | sort -k2)
    old=$(cd "$2" && find . -maxdepth 1 -type f -name "$stem.*" -exec md5sum {} + | sort -k2)
    new=$(cd "$3" && find . -maxdepth 1 -type f -name "$stem.*" -exec md5sum {} + | sort -k2)
    [ "$now" = "$old" ] || [ "$now" = "$new" ] || fail "$stem's outputs are neither all old nor all new"
  done
}

# A batch holding a large package, interrupted with SIGINT while the large
# package's outputs are being written, then run again.
scenario_interrupted_batch() {
  local out=$1/out run status waited=0
  step 0 "batch of the old packages" "$cli" convert -q -j 2 -o "$out" "$packages/interrupted-old" || return
  # A shell's background job ignores SIGINT; the run gets it back.
  env --default-signal=INT "$cli" convert -q -j 2 -o "$out" "$packages/interrupted-new" >"$work/interrupted.log" 2>&1 &
  run=$!
  until compgen -G "$out/.p*big.*ctc-*" >/dev/null || ! kill -0 "$run" 2>/dev/null || [ "$waited" -ge 3000 ]; do
    sleep 0.01
    waited=$((waited + 1))
  done
  kill -INT "$run" 2>/dev/null
  wait "$run"
  status=$?
  [ "$status" = 130 ] ||
    fail "interrupted batch: exit $status, not 130: $(grep -v '^$' "$work/interrupted.log" | head -n 3 | tr '\n' '|')"
  each_set_old_or_new "$out" "$reference/interrupted-old" "$reference/interrupted-new"
  no_leftovers "$1"
  step 0 "the batch resumed" "$cli" convert -q -j 2 -o "$out" "$packages/interrupted-new"
}

scenarios=(convert convert_again unpack_twice output_folder batch interrupted_batch)

# The engine's own tests in a folder of the volume: kills at every step of
# the commit, the writer, unpack (its hard links too) and whole conversions.
engine_tests=(crash_test writer_test unpack_test links_test convertpackage_test)

run_engine_test() {
  local program=$1 folder=$2 output status
  mkdir -p "$folder"
  guarded env TMPDIR="$folder" "$tests/$program" --gtest_brief=1
  status=$?
  output=$guarded_output
  if [ "$status" = 137 ]; then
    fail "killed after 120 s: the volume's driver may have stopped answering"
  elif [ "$status" != 0 ]; then
    # The tests that failed, then the first lines that say why.
    fail "exit $status: $(printf '%s\n' "$output" | sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_.]*\) (.*/\1/p' | sort -u | tr '\n' ' ')-- $(
      printf '%s\n' "$output" | grep -E 'Failure$|^ +(Expected|Which is|Value of|Actual)|exception|run failed|step [0-9]' |
      head -n 6 | tr '\n' '|')"
  fi
  local left
  left=$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%P ' | head -c 300)
  [ -z "$left" ] || fail "test folders left behind: $left"
  no_leftovers "$folder"
}

# --- The run --------------------------------------------------------------------

start=$(date +%s)
mkdir -p "$packages"
"$build/tools/make_volume_packages" "$packages" 40 24 >/dev/null || { echo "real volumes: cannot make the packages"; exit 1; }
for generation in old new; do
  mkdir -p "$packages/interrupted-$generation"
  cp "$packages/$generation"/p0[01]?.001 "$packages/$generation"/p02[0-4].001 "$packages/$generation-large"/*.001 \
    "$packages/interrupted-$generation/"
done

# Each scenario once on the local disk: what every volume must hold after it.
reference=$work/reference
# The interrupted batch ends as the old batch and the new one after it do.
for scenario in "${scenarios[@]}"; do
  [ "$scenario" = interrupted_batch ] && continue
  mkdir -p "$reference/$scenario"
  failure=""
  "scenario_$scenario" "$reference/$scenario"
  [ -z "$failure" ] || { echo "real volumes: $scenario fails on the local disk: $failure"; exit 1; }
done
for out in interrupted-old interrupted_batch/out; do
  "$cli" convert -q -o "$reference/$out" "$packages/interrupted-old" ||
    { echo "real volumes: the interrupted batch's packages fail on the local disk"; exit 1; }
done
"$cli" convert -q -o "$reference/interrupted-new" "$packages/interrupted-new" &&
  "$cli" convert -q -o "$reference/interrupted_batch/out" "$packages/interrupted-new" ||
  { echo "real volumes: the interrupted batch's packages fail on the local disk"; exit 1; }

failed=0
report() {  # VOLUME WHAT SECONDS
  failure=${failure//$work\//}  # paths in messages, from the test's own folder
  if [ -z "$failure" ]; then
    printf 'pass  %-6s %-44s %3s s\n' "$1" "$2" "$3"
  else
    printf 'FAIL  %-6s %-44s %3s s: %s\n' "$1" "$2" "$3" "$failure"
    failed=1
  fi
}

# Each scenario and each test program on a volume made afresh: fusefat, for
# one, stops answering after a few files rewritten shorter and removed.
units=()
for scenario in "${scenarios[@]}"; do units+=("scenario_$scenario"); done
for program in "${engine_tests[@]}"; do units+=("test_$program"); done
for volume in FAT exFAT NTFS; do
  point=$work/mnt/$volume
  for unit in "${units[@]}"; do
    failure=""
    began=$(date +%s)
    if ! mount_volume "$volume"; then
      echo "skip  $volume: $reason"
      unmount_volumes
      break
    fi
    case $unit in
      scenario_*)
        what=${unit#scenario_}
        mkdir -p "$point/$what"
        "$unit" "$point/$what"
        if [ -z "$failure" ]; then
          no_leftovers "$point/$what"
          same_tree "$reference/$what" "$point/$what"
        fi
        what=${what//_/ }
        ;;
      test_*)
        run_engine_test "${unit#test_}" "$point/tmp"
        what="${unit#test_} in a folder of the volume"
        ;;
    esac
    timeout 10 stat -f "$point" >/dev/null 2>&1 || fail "the volume's driver stopped answering"
    unmount_volumes
    report "$volume" "$what" "$(($(date +%s) - began))"
  done
done
echo "real volumes: $(($(date +%s) - start)) s"
exit "$failed"
