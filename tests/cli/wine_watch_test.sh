#!/usr/bin/env bash
# The Windows quendel watch under Wine, watching another program's window
# (quendel_win32_window) live through its changes:
#   wine_watch_test.sh WINE QUENDEL_EXE PROBE_EXE
# - the window created, with its class, title and rectangle; the lines that
#   follow (shown, text, moved, state, the burst's text lines, destroyed)
#   in that order as far as they come (Wine 8 sends another process the
#   creation only); each a whole JSON object; the filter keeps other
#   windows out;
# - where the burst comes, every retitle of its 200 has its text line;
# - Ctrl+C (SIGINT) ends watch with exit 0.
# Exits 77 (skipped) without jq.
set -u
WINE=$1
Q=$2
PROBE=$3

source "$(dirname "$0")/checks.sh"
command -v jq >/dev/null || skip "jq is not installed"
tmp=$(mktemp -d)
watch_pid=""
cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

class=QuendelWatchProbe$$
"$WINE" "$Q" watch --class "$class" --format json >"$tmp/out" 2>"$tmp/err" </dev/null &
watch_pid=$!
# watch writes nothing until a change: wait until its process has hooked
# the events (its window station is up when list answers) and a moment more.
"$WINE" "$Q" list --class "$class" >/dev/null 2>&1
sleep 2

"$WINE" "$PROBE" "$class" 200 | tr -d '\r' >"$tmp/steps"
check "the probe made every change" "created shown text moved state burst destroyed" \
  "$(tr '\n' ' ' <"$tmp/steps" | sed 's/ $//')"
# Windows delivers the events at once; Wine sends only some of them.
for _ in $(seq 1 10); do
  grep -q '"destroyed"' "$tmp/out" && break
  sleep 0.2
done
kill -INT "$watch_pid"
for _ in $(seq 1 50); do kill -0 "$watch_pid" 2>/dev/null || break; sleep 0.2; done
wait "$watch_pid"
code=$?
watch_pid=""
tr -d '\r' <"$tmp/out" >"$tmp/lines"

check "Ctrl+C ends watch with exit 0" 0 "$code"
check "nothing on stderr" "" "$(tr -d '\r' <"$tmp/err")"
check "every line is one whole JSON object" "$(wc -l <"$tmp/lines")" "$(jq -c . "$tmp/lines" 2>/dev/null | wc -l)"
check "the filter kept other windows out" "$class" "$(jq -r 'select(.class) | .class' "$tmp/lines" | sort -u)"
check "the created window is the probe with its first title and rectangle" "probe 0 50 60 300 200" \
  "$(jq -r 'select(.event == "created") | "\(.text) \(.left) \(.top) \(.width) \(.height)"' "$tmp/lines")"
# Wine 8 sends other processes EVENT_OBJECT_CREATE only (Windows sends every
# event): the lines after it are checked as far as they come. They must
# follow the order of the changes (each run of the burst's text lines as
# one), and a burst seen is seen whole.
events=$(jq -r '.event' "$tmp/lines" | uniq | tr '\n' ' ' | sed 's/ $//')
case "created shown text moved state text destroyed" in
  "$events"*) echo "ok: the changes in order ($events)" ;;
  *) fail "the changes in order: expected a beginning of [created shown text moved state text destroyed], got [$events]" ;;
esac
if jq -e 'select(.event == "moved")' "$tmp/lines" >/dev/null; then
  check "the move is at the place asked" "120 130" \
    "$(jq -r 'select(.event == "moved") | "\(.left) \(.top)"' "$tmp/lines")"
fi
burst=$(jq -r 'select(.event == "text") | .text | select(startswith("burst "))' "$tmp/lines")
if [ -n "$burst" ]; then
  check "one text line per retitle of the burst" 200 "$(wc -l <<<"$burst")"
  check "the last text line has the last title" "burst 200" "$(tail -n 1 <<<"$burst")"
fi
if jq -e 'select(.event == "destroyed")' "$tmp/lines" >/dev/null; then
  check "destroyed has only event, time and handle" "event time handle" \
    "$(jq -r 'select(.event == "destroyed") | keys_unsorted | join(" ")' "$tmp/lines")"
else
  echo "info: no events after created came (Wine sends no others to another process)"
fi

if [ "$failures" -ne 0 ]; then
  echo "--- watch wrote:"
  cut -c1-200 "$tmp/lines" | head -40
  exit 1
fi
echo "all watch checks passed"
