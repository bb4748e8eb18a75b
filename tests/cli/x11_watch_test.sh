#!/usr/bin/env bash
# quendel watch on a real X11 desktop with a window manager:
#   x11_watch_test.sh QUENDEL TEST_WINDOW RETITLE
# - a window's life: created, retitled, moved, minimized, destroyed (through
#   quendel set and by its program ending) gives those lines in that order,
#   each a whole JSON object, the destroyed one with only event, time, handle;
# - an xterm retitled by its program: one text line per retitle;
# - a burst of 500 retitles from one connection, and 500 paced ones: one
#   text line each, in the order of the titles, the last with the last title;
# - SIGINT and SIGTERM end it with exit 0 and whole lines;
# - unfiltered and with --kind window, while xterms and a GTK dialog open
#   and close: every line names a window list shows at rest (no frame,
#   no decoration, no highlight strip), and so does every list meanwhile;
# - a private Xvfb killed under it: exit 1 and one line on stderr.
# Exits 77 (skipped) without a display, jq or an EWMH window manager.
set -u
Q=$1
WIN=$2
RETITLE=$3

source "$(dirname "$0")/checks.sh"

command -v jq >/dev/null || skip "jq is not installed"
require_x11_desktop "$Q"

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# start_watch NAME ARGS...: runs quendel watch into $tmp/NAME.out; sets WPID.
start_watch() {
  local name=$1
  shift
  "$Q" watch "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  WPID=$!
  pids+=("$WPID")
  # The hooks are set once it has read the desktop; a window made now
  # must be seen.
  sleep 0.5
}

# ------------------------------------------------------ a window's life
start_watch life --class WatchProbe --format json
"$WIN" "first title" WatchProbe 100 100 300 200 >"$tmp/id" &
win_pid=$!
pids+=("$win_pid")
for i in $(seq 1 100); do [ -s "$tmp/id" ] && break; sleep 0.05; done
H=$(printf '%08X' "$(($(cat "$tmp/id")))")
sel=".handle == \"$H\""
wait_line "$tmp/life.out" "$sel and .event == \"created\""
"$Q" set "$H" --text "second title"
wait_line "$tmp/life.out" "$sel and .event == \"text\" and .text == \"second title\""
"$Q" set "$H" --left 321 --top 234
wait_line "$tmp/life.out" "$sel and .event == \"moved\" and .left == 321 and .top == 234"
"$Q" set "$H" --state minimized
wait_line "$tmp/life.out" "$sel and .event == \"state\" and .state == \"minimized\""
kill "$win_pid"
wait_line "$tmp/life.out" "$sel and .event == \"destroyed\""
kill -INT "$WPID"
wait "$WPID"
check "SIGINT ends watch with exit 0" 0 $?
check "nothing on stderr" "" "$(cat "$tmp/life.err")"
check "every line is one whole JSON object" "$(wc -l <"$tmp/life.out")" \
  "$(jq -c . "$tmp/life.out" | wc -l)"
check "the output ends with a whole line" "" "$(tail -c 1 "$tmp/life.out" | tr -d '\n')"
# The line each change gave, in the order of the changes (the window
# manager adds lines of its own: placing, animating).
line_of() { jq -c "select($sel)" "$tmp/life.out" | grep -n "$1" | head -n 1 | cut -d: -f1; }
order="$(line_of '"created"') $(line_of '"text":"second title"') $(line_of '"left":321,"top":234')"
order="$order $(line_of '"state":"minimized"') $(line_of '"destroyed"')"
check "the changes in order" "$(tr ' ' '\n' <<<"$order" | sort -n | tr '\n' ' ' | sed 's/ $//')" "$order"
check "a line is the window as list gives it, with event, time and topmost" \
  "event time handle parent kind class text left top width height visible state pid process topmost" \
  "$(jq -r "select($sel and .event == \"text\") | keys_unsorted | join(\" \")" "$tmp/life.out" | head -n 1)"
check "the time is UTC with milliseconds" "true" \
  "$(jq -r "select($sel) | .time | test(\"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\\\.[0-9]{3}Z$\")" \
     "$tmp/life.out" | sort -u | tr '\n' ' ' | sed 's/ $//')"
check "destroyed has only event, time and handle" "event time handle" \
  "$(jq -r "select($sel and .event == \"destroyed\") | keys_unsorted | join(\" \")" "$tmp/life.out")"
check "the filter kept other windows out" "WatchProbe" "$(jq -r 'select(.class) | .class' "$tmp/life.out" | sort -u)"

# ------------------------------------- an xterm retitled by its program
# xterm sets WM_NAME first and, the first time, adds _NET_WM_NAME after it:
# each retitle is still one line.
start_watch xterm --class QuendelXterm --format json
xterm -class QuendelXterm -T first -e sh -c \
  'sleep 1; printf "\033]0;second\007"; sleep 0.5; printf "\033]0;third\007"; sleep 0.5' 2>/dev/null
wait_line "$tmp/xterm.out" '.event == "destroyed"'
check "xterm: one text line per retitle" "second third" \
  "$(jq -r 'select(.event == "text") | .text' "$tmp/xterm.out" | tr '\n' ' ' | sed 's/ $//')"
kill "$WPID"
wait "$WPID" 2>/dev/null

# ------------------------------------------------ a burst of 500 retitles
"$WIN" "burst 0" WatchBurst 100 100 300 200 >"$tmp/id2" &
pids+=($!)
for i in $(seq 1 100); do [ -s "$tmp/id2" ] && break; sleep 0.05; done
H2=$(printf '%08X' "$(($(cat "$tmp/id2")))")
sleep 0.3
start_watch burst --class WatchBurst --format json
# All at once, then one at a time (each one the server has before the next
# is made, 2 ms apart). Every retitle has its line. X says that a title
# changed, not to what: a line carries the title watch reads, so titles
# that change faster than watch reads them repeat the latest one, in order.
"$RETITLE" "$(cat "$tmp/id2")" 500 burst
wait_line "$tmp/burst.out" ".handle == \"$H2\" and .text == \"burst 500\""
"$RETITLE" "$(cat "$tmp/id2")" 500 paced 2 >/dev/null
wait_line "$tmp/burst.out" ".handle == \"$H2\" and .text == \"paced 500\""
kill -TERM "$WPID"
wait "$WPID"
check "SIGTERM ends watch with exit 0" 0 $?
for prefix in burst paced; do
  numbers=$(jq -r "select(.handle == \"$H2\" and .event == \"text\") | .text |
                   select(startswith(\"$prefix \")) | ltrimstr(\"$prefix \")" "$tmp/burst.out")
  check "$prefix: the last text line has the last title" "500" "$(tail -n 1 <<<"$numbers")"
  check "$prefix: the text lines keep the order of the titles" "$(sort -n <<<"$numbers")" "$numbers"
  check "$prefix: one text line per retitle" 500 "$(wc -l <<<"$numbers")"
  echo "info: $prefix: $(uniq <<<"$numbers" | wc -l) titles seen in the 500 text lines"
done
check "every line is whole" "$(wc -l <"$tmp/burst.out")" "$(jq -c . "$tmp/burst.out" | wc -l)"

# ------------------------- unfiltered: only windows that list shows at rest
# A window manager's frame, its decorations and a frame being made are no
# windows: while xterms and a GTK dialog open and close, every line of an
# unfiltered watch (and of one with --kind window), and every window a list
# taken meanwhile shows, is one that list shows at rest, before the
# programs start or while they are all open. So are a highlight's strips.
list_handles() { "$Q" list --format csv | sed 1d | cut -d, -f1; }
list_handles | sort >"$tmp/rest"
start_watch all --format json
"$Q" watch --kind window --format json >"$tmp/windows.out" 2>/dev/null &
windows_watch=$!
pids+=("$windows_watch")
sleep 0.5
(for _ in $(seq 1 30); do list_handles; sleep 0.05; done >"$tmp/polled") &
poller=$!
programs=()
for i in 1 2 3 4 5; do
  xterm -class QuendelFramed -T "framed $i" -e sleep 60 2>/dev/null &
  programs+=($!)
  pids+=($!)
  sleep 0.2
done
if command -v zenity >/dev/null; then
  zenity --info --text "framed dialog" 2>/dev/null &
  programs+=($!)
  pids+=($!)
else
  echo "info: zenity is not installed: no GTK dialog"
fi
wait "$poller"
for _ in $(seq 1 100); do
  [ "$("$Q" list --class QuendelFramed --kind window --format csv | sed 1d | wc -l)" -eq 5 ] && break
  sleep 0.05
done
sleep 1
list_handles >>"$tmp/rest"
first=$("$Q" list --class QuendelFramed --kind window --format csv | sed -n 2p | cut -d, -f1)
"$Q" highlight "$first" --seconds 1 2>/dev/null
kill "${programs[@]}" 2>/dev/null
for i in $(seq 1 5); do
  wait_line "$tmp/all.out" '.event == "destroyed"' || break
  [ "$(jq -c 'select(.event == "destroyed" and .class == null)' "$tmp/all.out" | wc -l)" -ge 5 ] && break
  sleep 0.2
done
sleep 0.5
kill -INT "$WPID" "$windows_watch"
wait "$WPID" "$windows_watch"
sort -u "$tmp/rest" -o "$tmp/rest"
not_listed() { jq -r '.handle' "$1" | sort -u | comm -23 - "$tmp/rest" | tr '\n' ' ' | sed 's/ $//'; }
check "unfiltered watch: every line names a window list shows" "" "$(not_listed "$tmp/all.out")"
check "--kind window: every line names a window list shows" "" "$(not_listed "$tmp/windows.out")"
check "list while they open: only windows list shows at rest" "" \
  "$(sort -u "$tmp/polled" | comm -23 - "$tmp/rest" | tr '\n' ' ' | sed 's/ $//')"
check "each xterm: created, then destroyed" "5 5" \
  "$(jq -r 'select(.class == "QuendelFramed" and .event == "created") | .handle' "$tmp/all.out" | sort -u | wc -l) $(
     jq -r "select(.event == \"destroyed\") | .handle" "$tmp/all.out" |
       grep -cFx -f <(jq -r 'select(.class == "QuendelFramed") | .handle' "$tmp/all.out" | sort -u))"
check "no line about a highlight strip" "" "$(jq -r 'select(.class == "QuendelHighlight") | .handle' "$tmp/all.out")"
echo "info: $(wc -l <"$tmp/all.out") lines unfiltered, $(wc -l <"$tmp/windows.out") with --kind window"

# --------------------------------------- the server goes away under watch
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  for i in $(seq 1 100); do grep -q '^[0-9]' "$tmp/display" 2>/dev/null && break; sleep 0.05; done
  d=":$(cat "$tmp/display")"
  DISPLAY=$d "$Q" watch --format json >"$tmp/lost.out" 2>"$tmp/lost.err" &
  watch_pid=$!
  sleep 0.5
  DISPLAY=$d "$WIN" "doomed" Doomed 0 0 50 50 >/dev/null &
  pids+=($!)
  wait_line "$tmp/lost.out" '.event == "created"'
  kill -9 "$xvfb"
  wait "$watch_pid"
  check "a lost server ends watch with exit 1" 1 $?
  check "and one line on stderr" "quendel: lost the connection to the X display \"$d\"" "$(cat "$tmp/lost.err")"
  check "the lines before it are whole" "$(wc -l <"$tmp/lost.out")" "$(jq -c . "$tmp/lost.out" | wc -l)"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
