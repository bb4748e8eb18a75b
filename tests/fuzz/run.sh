#!/bin/bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ at the top of the source
# tree, then runs each for SECONDS seconds (default 5), starting from its
# checked-in seed corpus. New inputs go to a temporary directory; the seeds
# are not changed. A finding stops the run: the input that failed is
# written to build-fuzz/findings/ and the script exits non-zero.
#
# Usage: tests/fuzz/run.sh [SECONDS]
# Environment: QUENDEL_FUZZ_BUILD (build directory), QUENDEL_FUZZ_JOBS
# (parallel build jobs, default 2).
set -euo pipefail

seconds=${1:-5}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${QUENDEL_FUZZ_BUILD:-$source_dir/build-fuzz}
jobs=${QUENDEL_FUZZ_JOBS:-2}

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is needed (Debian package clang)" >&2
    exit 1
  fi
done

cmake -S "$source_dir" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDEL_SANITIZE=ON -DQUENDEL_BUILD_FUZZ=ON \
  -DQUENDEL_NATIVE=none -DQUENDEL_BUILD_DEMO=OFF -DQUENDEL_BUILD_BENCH=OFF >/dev/null
nice -n 10 cmake --build "$build" -j "$jobs" --target quendel_fuzzers

findings=$build/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  echo "== $name: $seconds s"
  if ! "$build/tests/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/$name-" "$@" "$work/$name" "$here/corpus/$name" \
      >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log" >&2
    echo "$0: $name found a failure; the input is in $findings" >&2
    exit 1
  fi
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$work/$name.log" || true
}

run fuzz_utf
run fuzz_output
run fuzz_arguments -dict="$here/arguments.dict"
run fuzz_sway_replies
echo "fuzzing: 4 targets ran $seconds s each, no failure"
