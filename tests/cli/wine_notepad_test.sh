#!/usr/bin/env bash
# The Windows quendel program under Wine, against Wine's own notepad:
# list finds it by class, info reads it, set moves and retitles it and the
# values read back. Runs with a Cyrillic ANSI code page (1251), so the
# title set from a UTF-8 argument goes through the code-page conversion.
#   wine_notepad_test.sh WINE QUENDEL_EXE
set -u
WINE=$1
Q=$2
export LC_ALL=ru_RU.UTF-8

source "$(dirname "$0")/checks.sh"
q() { "$WINE" "$Q" "$@" | tr -d '\r'; }

"$WINE" notepad >/dev/null 2>&1 </dev/null &
notepad=$!
trap 'kill $notepad 2>/dev/null; wait $notepad 2>/dev/null' EXIT

json=""
for i in $(seq 1 100); do
  json=$(q list --class Notepad --format json)
  [ "$(jq length <<<"$json" 2>/dev/null)" = "1" ] && break
  sleep 0.2
done
check "list --class Notepad finds one window" "1" "$(jq length <<<"$json")"
check "as a top-level window of that class" "window Notepad" "$(jq -r '.[0] | "\(.kind) \(.class)"' <<<"$json")"
H=$(jq -r '.[0].handle' <<<"$json")

info=$(q info "$H" --format json)
check "info reads the same window" "$H" "$(jq -r ".[0].handle" <<<"$info")"
check "which is visible" "true" "$(jq -r ".[0].visible" <<<"$info")"

title='Квендель: блокнот'
"$WINE" "$Q" set "$H" --left 140 --top 90 --text "$title"
check "set exits 0" "0" "$?"
info=$(q info "$H" --format json)
check "the position reads back" "140 90" "$(jq -r '.[0] | "\(.left) \(.top)"' <<<"$info")"
check "the Cyrillic title reads back" "$title" "$(jq -r ".[0].text" <<<"$info")"
check "and a search by it, in capitals, finds it" "$H" \
  "$(q list --text 'КВЕНДЕЛЬ' --format json | jq -r '.[0].handle')"

# A highlight's strips are quendel's own windows: another quendel never
# lists them.
"$WINE" "$Q" highlight "$H" --seconds 30 >/dev/null 2>&1 &
highlight=$!
sleep 3  # Wine starts the second program, which shows its frame
strips=$(q list --format json | jq '[.[] | select(.class == "QuendelFrameStrip")] | length')
check "list during a highlight shows none of its strips" "0" "$strips"
check "the highlight is still running meanwhile" "running" "$(kill -0 $highlight 2>/dev/null && echo running)"
kill $highlight 2>/dev/null; wait $highlight 2>/dev/null

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
