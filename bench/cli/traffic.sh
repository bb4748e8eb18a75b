#!/usr/bin/env bash
# What the quendel program asks of the X server, against its peers, on the
# bench desktop: requests per run (counted by xtrace), round trips per run
# (counted by latency_proxy.py: the times a client sends after the server
# has answered it), and the time per run through a connection that holds
# every chunk 1 ms each way (latency_proxy.py; as over a network) with the
# ratio quendel/peer, for each pair of bench/cli/run.sh.
#   bench/cli/traffic.sh [ROUNDS] [TOPS] (BUILD_DIR: the build; QUENDEL: another
#                                         quendel program to measure instead)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/bench/cli/build.sh"
source "$root/bench/cli/desktop.sh"
ensure_package_list xtrace python3
rounds="${1:-9}"
tops="${2:-250}"
bench_cli_build quendel_bench_desktop
quendel="${QUENDEL:-$quendel}"
work=$(mktemp -d)
trap 'bench_stop_desktop; rm -rf "$work"' EXIT

free_display() {
  local n=$1
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] ||
    ss -ltn 2>/dev/null | grep -q ":$((6000 + n)) "; do n=$((n + 1)); done
  echo "$n"
}

# proxy DELAY-MS: starts latency_proxy.py in front of the bench display;
# sets PROXY (its DISPLAY) and COUNTS (its file of round trips).
proxy() {
  local n
  n=$(free_display 150)
  COUNTS="$work/counts.$n"
  : >"$COUNTS"
  python3 "$root/bench/cli/latency_proxy.py" "${BENCH_LOCAL_DISPLAY#:}" "$n" "$1" "$COUNTS" >"$work/proxy.$n" &
  BENCH_PIDS+=($!)
  for _ in $(seq 1 100); do grep -q ready "$work/proxy.$n" 2>/dev/null && break; sleep 0.05; done
  PROXY="127.0.0.1:$n"
}

# requests COMMAND: how many requests one run of COMMAND sends.
requests() {
  local n
  n=$(free_display 250)
  rm -f "$work/xtrace"
  xtrace -n -d "$BENCH_LOCAL_DISPLAY" -D ":$n" -o "$work/xtrace" -- sh -c "$1 >/dev/null" >/dev/null 2>&1
  # One line per request, under its sequence number.
  grep -cE '^[0-9]+:<:[0-9a-f]+:' "$work/xtrace" || true
}

# trips COMMAND: how many round trips one run of COMMAND makes.
trips() {
  : >"$COUNTS"
  DISPLAY=$PROXY sh -c "$1 >/dev/null"
  sleep 0.2
  awk '{ s += $1 } END { print s }' "$COUNTS"
}

measure() {  # LABEL OURS PEER
  local label=$1 ours=$2 peer=$3 oq pq ot pt
  oq=$(requests "$ours"); pq=$(requests "$peer")
  proxy 0
  ot=$(trips "$ours"); pt=$(trips "$peer")
  printf "%-46s requests %7s / %-7s round trips %4s / %-4s\n" "$label" "$oq" "$pq" "$ot" "$pt"
  proxy 1
  DISPLAY=$PROXY bench_ratio "  through 1 ms each way" "$rounds" "$ours" "$peer"
}

bench_desktop none "$tops"
echo "== bare Xvfb, $((tops * 8)) windows (quendel / peer)"
measure "tree --format json vs xwininfo -root -tree" "'$quendel' tree --format json" "xwininfo -root -tree"
measure "list --format json vs xwininfo -root -tree" "'$quendel' list --format json" "xwininfo -root -tree"
measure "tree vs xwininfo -root -tree" "'$quendel' tree" "xwininfo -root -tree"
bench_check_desktop none "$tops"
bench_stop_desktop

bench_desktop openbox "$tops"
echo "== openbox, $((tops * 8)) windows (quendel / peer)"
measure "list --kind window --format json vs wmctrl" "'$quendel' list --kind window --format json" \
  "wmctrl -l -G -x -p"
bench_check_desktop openbox "$tops"
