#!/usr/bin/env bash
# quendel watch through storms of windows, on a private Xvfb with openbox:
#   x11_storm_test.sh QUENDEL TEST_WINDOW STORM
# - two clients make and destroy windows as fast as they can while a watched
#   window is destroyed and a new one comes to stay: the watched window gets
#   its destroyed line, the new one its created line, and every storm window
#   that has a created line has its destroyed line (two lines or none);
# - SIGINT in the middle of a storm ends watch with exit 0 and whole lines;
# - `quendel watch | head -n 1` ends once head has its line, though nothing
#   changes on the desktop any more, quietly and with exit 0.
# Exits 77 (skipped) without Xvfb, openbox or jq.
set -u
Q=$1
WIN=$2
STORM=$3

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/checks.sh"
source "$here/../../scripts/common.sh"

for tool in Xvfb openbox jq xprop; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  stop_virtual_display
  rm -rf "$tmp"
}
start_virtual_display || skip "no private display with openbox"
trap cleanup EXIT

# window NAME: starts a test window of class NAME; sets WID (hex, as quendel
# writes handles) and WIN_PID.
window() {
  "$WIN" "$1" "$1" 100 100 200 100 >"$tmp/$1.id" &
  WIN_PID=$!
  pids+=("$WIN_PID")
  for _ in $(seq 1 100); do [ -s "$tmp/$1.id" ] && break; sleep 0.05; done
  WID=$(printf '%08X' "$(($(cat "$tmp/$1.id")))")
}
# ended PID: whether the process has ended within 20 s.
ended() {
  local i
  for i in $(seq 1 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# ----------------------------------------------------------- a storm
"$Q" watch --format json >"$tmp/storm.out" 2>"$tmp/storm.err" &
qpid=$!
pids+=("$qpid")
sleep 0.5
window StormWatched
watched=$WID
watched_pid=$WIN_PID
wait_line "$tmp/storm.out" ".handle == \"$watched\" and .event == \"created\""
"$STORM" 20000 >"$tmp/storm1.made" &
s1=$!
"$STORM" 20000 >"$tmp/storm2.made" &
s2=$!
sleep 0.2
kill "$watched_pid"
window StormKept
kept=$WID
wait "$s1" "$s2"
wait_line "$tmp/storm.out" ".handle == \"$watched\" and .event == \"destroyed\"" 60
wait_line "$tmp/storm.out" ".handle == \"$kept\" and .event == \"created\"" 60
# Retitled once the storm is over: the kept window's line comes after its
# created line.
"$Q" set "$kept" --text "after the storm" >/dev/null
wait_line "$tmp/storm.out" ".handle == \"$kept\" and .event == \"text\"" 60
kill -INT "$qpid"
wait "$qpid"
check_watch_ended "storm, SIGINT" $? "$tmp/storm.out" "$tmp/storm.err"
# The server may give the new window the handle of the watched one (a
# client's ids are those of one gone before it): its lines are those after
# the watched window's destroyed line. A window is announced as it is made,
# before its program has named it: lines about its names may follow.
kept_lines=$(jq -r "select(.handle == \"$kept\") | .event + \" \" + (.text // \"\")" "$tmp/storm.out" |
  awk -v same="$([ "$kept" = "$watched" ] && echo 1)" 'same && /^destroyed/ {n = 0; next} {line[n++] = $0}
    END {for (i = 0; i < n; i++) print line[i]}')
check "storm: the kept window is created first" created "$(head -n 1 <<<"$kept_lines" | cut -d' ' -f1)"
check "storm: its last line is the retitle after the storm" "text after the storm" "$(tail -n 1 <<<"$kept_lines")"
[ "$kept" != "$watched" ] || echo "info: storm: the kept window has the handle the watched one had"
check "storm: the watched window is destroyed once" 1 \
  "$(jq -r "select(.handle == \"$watched\" and .event == \"destroyed\") | .event" "$tmp/storm.out" | wc -l)"
jq -r 'select(.class == "Storm" and .event == "created") | .handle' "$tmp/storm.out" | sort >"$tmp/created"
# The handles of the windows created, and those destroyed of them.
jq -r '.handle + " " + .event' "$tmp/storm.out" | awk '$2 == "destroyed" {print $1}' | sort >"$tmp/destroyed"
check "storm: every storm window created is destroyed too" "" \
  "$(comm -23 "$tmp/created" "$tmp/destroyed" | head -n 5 | tr '\n' ' ')"
echo "info: storm: $(($(cat "$tmp/storm1.made") + $(cat "$tmp/storm2.made"))) windows made," \
  "$(wc -l <"$tmp/created") of them with a created line, $(wc -l <"$tmp/storm.out") lines in all"

# -------------------------------------------- stopped in the middle of one
"$Q" watch --format json >"$tmp/stop.out" 2>"$tmp/stop.err" &
qpid=$!
pids+=("$qpid")
sleep 0.5
"$STORM" -t 5 >/dev/null &
s1=$!
"$STORM" -t 5 >/dev/null &
s2=$!
sleep 2
kill -INT "$qpid"
if ended "$qpid"; then
  wait "$qpid"
  check_watch_ended "mid-storm, SIGINT" $? "$tmp/stop.out" "$tmp/stop.err"
else
  fail "mid-storm: watch still runs 20 s after SIGINT"
fi
wait "$s1" "$s2"

# ----------------------------------------------------- the reader goes
# head takes the line of the window made, then goes; nothing changes after
# that: watch must notice its output is gone by itself.
window StormHead
("$Q" watch --class StormLate --format json 2>"$tmp/head.err"; echo "$?" >"$tmp/head.code") | head -n 1 >"$tmp/head.out" &
pipeline=$!
sleep 0.5
"$WIN" "late" StormLate 10 10 50 50 >/dev/null &
pids+=($!)
if ended "$pipeline"; then
  check "reader gone: watch ends with exit 0" 0 "$(cat "$tmp/head.code" 2>/dev/null)"
  check "reader gone: quietly" "" "$(cat "$tmp/head.err")"
  check "reader gone: head had its line" StormLate "$(jq -r .class "$tmp/head.out")"
else
  fail "reader gone: watch still runs 20 s after head ended"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
