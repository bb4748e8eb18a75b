#!/usr/bin/env bash
# Times `quendel list --format json` on Wayland against `swaymsg -t get_tree`
# in one run, on headless sway holding 10, 50 and 200 windows, as a sway
# desktop has them: sway, its clients, a session bus and both programs run
# as one unprivileged user, and quendel chooses its backend itself (the
# automatic choice, which asks what a Wayland session offers). The windows
# are quendel_wl_client toplevels, ten per client process, floating.
#
# At each size both programs run in alternation (which goes first changes
# every round), each run a new process; it prints the median time of each
# over ROUNDS runs, the quartiles, and the ratio of the medians (below 1:
# quendel is faster). Beside them runs the floor (floor.c): the same
# exchanges with the compositor and sway's IPC in C, nothing parsed, so
# that what quendel takes beyond them shows ("over it", in ms, and
# "x floor", quendel's median over the floor's); and the start (floor.c
# --start): a C program linked to the Wayland library that ends at once,
# what starting any such program costs on this machine before it asks
# anything. BEFORE=/path/to/another/quendel
# times a second quendel
# (main's build, say) in the same alternation, so that a change is seen
# before and after on the same desktop, and checks that both print the
# same list. Then the time each program takes to give up on a sway IPC
# socket that never answers.
#
# The bench aborts when its desktop is not what it says: sway's tree must
# hold the windows, and quendel's list the same windows under sway's
# container ids (the Wayland backend with sway's IPC).
#   bench/wayland/run.sh [ROUNDS]
#   (BUILD_DIR chooses the build directory, default build; SIZES the window
#   counts, default "10 50 200", multiples of ten up to 2560)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/tests/platform/wayland/session.sh"
rounds="${1:-21}"
sizes="${SIZES:-10 50 200}"
build="${BUILD_DIR:-$root/build}"
before="${BEFORE:-}"
ensure_package_list sway jq dbus-daemon dbus-bin python3
nice -n 5 cmake --build "$build" -j 2 --target quendel_cli quendel_wl_client quendel_wl_floor >/dev/null

tmp="$(mktemp -d)"
pids=()
bus_pid=""
silent_pid=""
cleanup() {
  local p
  for p in "${pids[@]}" $bus_pid $silent_pid; do kill "$p" 2>/dev/null || true; done
  wl_stop
  rm -rf "$tmp"
}
trap cleanup EXIT
die() { echo "bench/wayland: $*" >&2; exit 1; }

wl_start_sway
# What the sway user runs must be its to reach: a copy of each program.
bin="$WL_DIR/bin"
mkdir -p "$bin"
cp "$build/cli/quendel" "$bin/quendel"
cp "$build/tests/platform/wayland/quendel_wl_client" "$bin/wl_client"
cp "$build/bench/wayland/quendel_wl_floor" "$bin/floor"
[ -z "$before" ] || cp "$before" "$bin/before"
chmod -R a+rX "$bin"
# The session bus a desktop has, where a Wayland session's programs find it.
( wl_as_user dbus-daemon --session --address="unix:path=$WL_RUNTIME/bus" --nofork --nopidfile ) &
bus_pid=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_RUNTIME/bus"
for _ in $(seq 1 100); do [ -S "$WL_RUNTIME/bus" ] && break; sleep 0.1; done
as_user() { ( wl_as_user env WAYLAND_DISPLAY="$WAYLAND_DISPLAY" SWAYSOCK="$SWAYSOCK" \
  DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$@" ); }
as_user dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames >/dev/null ||
  die "the session bus does not answer"

# The clients run until killed: their stdin is a pipe that stays open.
mkfifo "$tmp/stdin"
chmod 666 "$tmp/stdin"
chmod 755 "$tmp"
clients=0
app=quendel-float-bench
bench_views() { swaymsg -r -t get_tree | jq --arg a "$app" '[.. | objects | select(.app_id? == $a)]'; }

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
quartile() { sort -n "$1" | awk -v q="$2" '{ v[NR] = $1 } END { i = int((NR - 1) * q + 1.5); print v[i] }'; }
# The timed loop, run as the sway user: each round runs every program
# once, starting with another each round; times in ns, one file each.
cat >"$bin/loop.sh" <<'LOOP'
#!/bin/bash
rounds=$1 out=$2; shift 2
names=() cmds=()
while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
n=${#names[@]}
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < n; k++)); do
    i=$(((r + k) % n))
    t0=$EPOCHREALTIME
    ${cmds[i]} >/dev/null
    t1=$EPOCHREALTIME
    echo $(((${t1/./} - ${t0/./}) * 1000)) >>"$out/${names[i]}"
  done
done
LOOP
chmod 755 "$bin/loop.sh"

echo "sway $(sway --version | awk '{print $3}'), headless; a session bus; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%-8s %-22s %-22s %-8s %-22s %-8s %-8s %-22s' windows "quendel ms (q1-q3)" "swaymsg ms (q1-q3)" ratio \
  "floor ms (q1-q3)" "over it" "x floor" "start ms (q1-q3)"
[ -z "$before" ] || printf ' %-22s %-8s' "before ms (q1-q3)" "ratio"
echo
for n in $sizes; do
  [ $((n % 10)) -eq 0 ] && [ "$n" -le 2560 ] || die "sizes are multiples of ten up to 2560: $n"
  while [ $((clients * 10)) -lt "$n" ]; do
    clients=$((clients + 1))
    ( wl_as_user "$bin/wl_client" --app-id "$app" --title "Bench $clients" --count 10 <>"$tmp/stdin" >/dev/null ) &
    pids+=($!)
  done
  shown=0
  for _ in $(seq 1 600); do
    shown=$(bench_views | jq length)
    [ "$shown" -ge "$n" ] && break
    sleep 0.1
  done
  [ "$shown" -eq "$n" ] || die "sway's tree holds $shown bench windows, not $n"
  # The desktop the figures are of: quendel's automatic choice lists the
  # windows under sway's container ids (the Wayland backend and sway's
  # IPC), every one with its rectangle.
  as_user "$bin/quendel" list --format json >"$tmp/list.json" 2>"$tmp/list.err" || die "quendel list failed: $(cat "$tmp/list.err")"
  [ ! -s "$tmp/list.err" ] || die "quendel list said: $(cat "$tmp/list.err")"
  want=$(bench_views | jq -c '[.[] | .id] | sort')
  got=$(jq -c --arg a "$app" '[.[] | select(.class == $a and .width > 0) | .handle | ascii_downcase | explode | map(if . >= 97 then . - 87 else . - 48 end) | reduce .[] as $d (0; . * 16 + $d)] | sort' "$tmp/list.json")
  [ "$want" = "$got" ] || die "quendel's list is not sway's windows (container ids $want, quendel listed $got)"
  if [ -n "$before" ]; then
    as_user "$bin/before" list --format json >"$tmp/before.json" 2>&1 || die "the quendel before failed"
    cmp -s "$tmp/list.json" "$tmp/before.json" || die "the two quendels print different lists (diff $tmp/list.json $tmp/before.json)"
  fi
  swaymsg -t get_tree >/dev/null  # warm-up
  rm -rf "$tmp"/t.*
  mkdir -p "$tmp/t.$n"
  chmod 777 "$tmp/t.$n"
  as_user "$bin/floor" | grep -q "^$n toplevels;" || die "the floor does not see the $n windows"
  args=(q "$bin/quendel list --format json" s "swaymsg -t get_tree" f "$bin/floor" z "$bin/floor --start")
  [ -z "$before" ] || args+=(b "$bin/before list --format json")
  as_user "$bin/loop.sh" "$rounds" "$tmp/t.$n" "${args[@]}"
  line() {  # the median and quartiles of one program, in ms
    awk -v m="$(median "$1")" -v a="$(quartile "$1" 0.25)" -v b="$(quartile "$1" 0.75)" \
      'BEGIN { printf "%6.1f (%5.1f-%5.1f)   ", m / 1e6, a / 1e6, b / 1e6 }'
  }
  s=$(median "$tmp/t.$n/s")
  printf '%-8s %s%s' "$n" "$(line "$tmp/t.$n/q")" "$(line "$tmp/t.$n/s")"
  awk -v q="$(median "$tmp/t.$n/q")" -v s="$s" 'BEGIN { printf "%-8.2f", q / s }'
  printf ' %s' "$(line "$tmp/t.$n/f")"
  awk -v q="$(median "$tmp/t.$n/q")" -v f="$(median "$tmp/t.$n/f")" 'BEGIN { printf "%-+8.1f %-8.2f", (q - f) / 1e6, q / f }'
  printf ' %s' "$(line "$tmp/t.$n/z")"
  if [ -n "$before" ]; then
    printf ' %s' "$(line "$tmp/t.$n/b")"
    awk -v q="$(median "$tmp/t.$n/b")" -v s="$s" 'BEGIN { printf "%-8.2f", q / s }'
  fi
  echo
done
echo "(medians of $rounds runs each; ratio: quendel's median over swaymsg's; over it: quendel's median less the floor's, ms; x floor: quendel's median over the floor's; start: a program that ends at once; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
[ "${SILENT:-1}" = 1 ] || exit 0

# A sway IPC socket that takes the connection and never answers: how long
# each program waits before it gives up with its one line (quendel's bound
# is 2 s for the whole exchange, swaymsg's 3 s), three runs each.
python3 - "$tmp/silent.sock" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(8)
kept = []
while True:
    kept.append(s.accept()[0])
PY
silent_pid=$!
for _ in $(seq 1 100); do [ -S "$tmp/silent.sock" ] && break; sleep 0.1; done
: >"$tmp/qs"
: >"$tmp/ss"
for _ in 1 2 3; do
  t0=$(date +%s%N); SWAYSOCK="$tmp/silent.sock" "$bin/quendel" --backend wayland list >/dev/null 2>&1 || true; t1=$(date +%s%N)
  swaymsg -s "$tmp/silent.sock" -t get_tree >/dev/null 2>&1 || true; t2=$(date +%s%N)
  echo $((t1 - t0)) >>"$tmp/qs"
  echo $((t2 - t1)) >>"$tmp/ss"
done
q=$(median "$tmp/qs")
s=$(median "$tmp/ss")
awk -v q="$q" -v s="$s" 'BEGIN {
  printf "a silent sway IPC socket:\n"
  printf "quendel list gives up in:  %8.1f ms (median of 3)\n", q / 1e6
  printf "swaymsg gives up in:       %8.1f ms (median of 3)\n", s / 1e6
  printf "ratio quendel/swaymsg:     %8.2f\n", q / s
}'
