#!/usr/bin/env bash
# Starts the demo program on the X11 display, waits for its main window,
# closes it through the window manager and expects exit code 0.
# Skipped (77) without a reachable display and window manager.
set -uo pipefail
program="$1"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1 || ! command -v wmctrl >/dev/null; then
  echo "no reachable X11 display with wmctrl; skipped"
  exit 77
fi
if ! wmctrl -m >/dev/null 2>&1; then
  echo "no window manager on $DISPLAY; skipped"
  exit 77
fi

QT_QPA_PLATFORM=xcb "$program" &
pid=$!
title="Halvory Quendel Demo"
for _ in $(seq 1 100); do
  wmctrl -l | grep -q " $title\$" && break
  sleep 0.1
done
if ! wmctrl -l | grep -q " $title\$"; then
  echo "main window '$title' did not appear"
  kill "$pid" 2>/dev/null
  exit 1
fi
wmctrl -c "$title"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "program still running after its main window was closed"
  kill "$pid"
  exit 1
fi
wait "$pid"
rc=$?
echo "exit code $rc"
[ "$rc" -eq 0 ]
