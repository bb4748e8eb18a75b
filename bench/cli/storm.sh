#!/usr/bin/env bash
# quendel watch through a storm of windows, under Xvfb with openbox, beside
# xev watching the same root (xev -root -event substructure, the peer: it
# keeps nothing):
# - memory: the resident size (VmRSS) of each every 10 s while two clients
#   make and destroy windows as fast as they can for SECONDS seconds, with a
#   reader that keeps up;
# - stop: the time from SIGINT to the end of each, sent while the storm
#   still runs.
#   bench/cli/storm.sh [SECONDS]   (default 60; BUILD_DIR to choose the build)
set -euo pipefail
seconds=${1:-60}
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/bench/cli/build.sh"
bench_cli_build quendel_bench_storm
storm="$build/bench/cli/quendel_bench_storm"
work=$(mktemp -d)

start_virtual_display
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_virtual_display; rm -rf "$work"' EXIT

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# ms_to_end PID: sends SIGINT to a child of this shell and sets MS to how
# many milliseconds it took to end, CODE to its exit status.
ms_to_end() {
  local start
  start=$(date +%s%N)
  kill -INT "$1"
  wait "$1" && CODE=0 || CODE=$?
  MS=$((($(date +%s%N) - start) / 1000000))
}

"$quendel" watch --format json >"$work/quendel.out" 2>"$work/quendel.err" &
qpid=$!
pids+=("$qpid")
peer=
if command -v xev >/dev/null; then
  # A command started in the background of a script ignores SIGINT; xev
  # is given it back.
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp("xev", sys.argv[1:])' \
    xev -root -event substructure >/dev/null 2>&1 &
  peer=$!
  pids+=("$peer")
fi
sleep 1
"$storm" -t "$((seconds + 30))" >"$work/made1" &
s1=$!
"$storm" -t "$((seconds + 30))" >"$work/made2" &
s2=$!
pids+=("$s1" "$s2")
echo "memory (VmRSS, KiB) while two clients make and destroy windows for $seconds s:"
printf '%6s %10s %10s\n' "time" "quendel" "xev"
for t in $(seq 0 10 "$seconds"); do
  [ "$t" -eq 0 ] || sleep 10
  printf '%5ss %10s %10s\n' "$t" "$(rss "$qpid")" "$([ -n "$peer" ] && rss "$peer" || echo -)"
done
# The storm goes on: the stop comes in the middle of it.
ms_to_end "$qpid"
echo "stop: SIGINT to exit: quendel $MS ms (exit $CODE)"
if [ -n "$peer" ]; then
  ms_to_end "$peer"
  echo "stop: SIGINT to exit: xev $MS ms"
fi
kill "$s1" "$s2" 2>/dev/null || true
wait "$s1" "$s2" 2>/dev/null || true
echo "lines: $(wc -l <"$work/quendel.out") written," \
  "$(jq -c . "$work/quendel.out" 2>/dev/null | wc -l) of them whole JSON objects; stderr: $(head -c 200 "$work/quendel.err")"
