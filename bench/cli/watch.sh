#!/usr/bin/env bash
# quendel watch under Xvfb with openbox:
# - latency: 500 retitles of one window, each made 2 ms after the server
#   has the one before; for each, how long after it was made its line
#   reached the reader (median and worst; the goal is 50 ms), and how many
#   of the 500 had a line of their own;
# - CPU: the processor time of quendel watch and of xprop -spy on the same
#   window while it is retitled about 1,000 times a second, and how often
#   each wakes up while nothing changes;
# - memory: the resident size of quendel (VmRSS) while 100,000 retitles
#   happen, first with a reader that keeps up, then with one that stops
#   reading (a full pipe) for the whole time and reads everything at the end.
#   bench/cli/watch.sh            (BUILD_DIR to choose the build directory;
#                                  QUENDEL: another quendel program to measure)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/bench/cli/build.sh"
bench_cli_build quendel_bench_window quendel_bench_retitle
quendel="${QUENDEL:-$quendel}"
window="$build/bench/cli/quendel_bench_window"
retitle="$build/bench/cli/quendel_bench_retitle"
work=$(mktemp -d)

start_virtual_display
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_virtual_display; rm -rf "$work"' EXIT
"$window" "bench 0" WatchBench 100 100 300 200 >"$work/id" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/id" ] && break; sleep 0.05; done
id=$(cat "$work/id")
sleep 0.5

# ---- latency
# The reader stamps each line as it arrives.
mkfifo "$work/latency"
"$quendel" watch --class WatchBench --format json >"$work/latency" &
qpid=$!
pids+=("$qpid")
python3 -c '
import sys, time, json
for line in sys.stdin:
    t = time.time()
    o = json.loads(line)
    if o.get("event") == "text":
        print(o["text"].split()[-1], "%.6f" % t, flush=True)
' <"$work/latency" >"$work/arrived" &
pids+=($!)
sleep 0.5
"$retitle" "$id" 500 paced 2 >"$work/made"
sleep 0.5
kill -INT "$qpid"
wait "$qpid" || true
sleep 0.3
python3 - "$work/made" "$work/arrived" <<'PY'
import sys, statistics
made = dict(l.split() for l in open(sys.argv[1]))
arrived = {}
for l in open(sys.argv[2]):
    n, t = l.split()
    arrived.setdefault(n, t)
late = sorted((float(arrived[n]) - float(made[n])) * 1000 for n in arrived if n in made)
print("latency: %d of 500 retitles had a line of their own" % len(late))
print("latency: median %.1f ms, worst %.1f ms (goal: within 50 ms)" % (statistics.median(late), late[-1]))
PY

# ---- CPU at about 1,000 retitles a second, and wake-ups at rest, against
# xprop -spy on the same window (it prints each change of the two names).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
"$quendel" watch --format json >/dev/null &
qpid=$!
pids+=("$qpid")
xprop -spy -id "$id" _NET_WM_NAME WM_NAME >/dev/null &
xpid=$!
pids+=("$xpid")
sleep 1
q0=$(ticks "$qpid"); x0=$(ticks "$xpid"); t0=$(date +%s%N)
"$retitle" "$id" 10000 cpu 1 >/dev/null
t1=$(date +%s%N); sleep 0.5
q1=$(ticks "$qpid"); x1=$(ticks "$xpid")
hz=$(getconf CLK_TCK)
awk -v q=$((q1 - q0)) -v x=$((x1 - x0)) -v t=$((t1 - t0)) -v hz="$hz" 'BEGIN {
  s = t / 1e9
  printf "cpu: 10,000 retitles in %.1f s (%.0f a second): quendel watch %.1f %% of a core, xprop -spy %.1f %%, ratio %.2f\n",
    s, 10000 / s, 100 * q / hz / s, 100 * x / hz / s, (x > 0 ? q / x : 0)
}'
sleep 1
qw0=$(wakeups "$qpid"); xw0=$(wakeups "$xpid")
sleep 5
qw1=$(wakeups "$qpid"); xw1=$(wakeups "$xpid")
echo "idle: wake-ups in 5 s at rest: quendel watch $((qw1 - qw0)), xprop -spy $((xw1 - xw0))"
kill -INT "$qpid"; kill "$xpid"
wait "$qpid" 2>/dev/null || true

# ---- memory
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
measure_memory() {  # LABEL READER-COMMAND
  local label=$1 reader=$2 qpid max=0 first r retitler
  rm -f "$work/go"
  mkfifo "$work/pipe.$label"
  "$quendel" watch --format json >"$work/pipe.$label" &
  qpid=$!
  pids+=("$qpid")
  bash -c "$reader" <"$work/pipe.$label" >"$work/read.$label" &
  pids+=($!)
  sleep 0.5
  first=$(rss "$qpid")
  "$retitle" "$id" 100000 mem 0 >/dev/null &
  retitler=$!
  while kill -0 "$retitler" 2>/dev/null; do
    r=$(rss "$qpid")
    [ "$r" -gt "$max" ] && max=$r
    sleep 0.2
  done
  touch "$work/go"
  sleep 2
  r=$(rss "$qpid")
  [ "$r" -gt "$max" ] && max=$r
  kill -INT "$qpid"
  wait "$qpid" || true
  sleep 0.5
  echo "memory ($label): VmRSS $first KiB at the start, at most $max KiB, $r KiB after 100,000 retitles;" \
    "$(grep -c '"text"' "$work/read.$label" || true) text lines read"
}
measure_memory "reader keeps up" "cat"
# A reader that takes nothing until the retitles are over (a full pipe).
measure_memory "reader stalled" "while [ ! -e '$work/go' ]; do sleep 0.1; done; cat"
