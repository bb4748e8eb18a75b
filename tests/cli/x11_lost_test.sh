#!/usr/bin/env bash
# The quendel program when the X server goes away while it reads the
# desktop (a logout, a crashed server, a dropped SSH tunnel): it exits 1
# with one line that says so and prints nothing on stdout, never a document
# of windows that read as destroyed ones.
#
# A private Xvfb (its own display, whatever DISPLAY is) holds a window with
# 3000 children. `quendel tree --format json` starts reading it; the server
# is stopped (SIGSTOP) after a delay, and, if quendel is still at work,
# killed. Delays shrink until a run is caught mid-read; every run, caught or
# not, must be a whole document of the whole desktop with exit 0 (quendel
# may have read everything before the server went away) or one line with
# exit 1.
#   tests/cli/x11_lost_test.sh QUENDEL QUENDEL_X11_WINDOW
set -u
Q=$1
WINDOW=$2
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
work="$(mktemp -d)"
XVFB_PID=""
WINDOW_PID=""
cleanup() {
  [ -n "$WINDOW_PID" ] && kill "$WINDOW_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill -CONT "$XVFB_PID" 2>/dev/null && kill -KILL "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  XVFB_PID=""
  WINDOW_PID=""
}
trap 'cleanup; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

caught=0
for delay in 0.30 0.20 0.12 0.08 0.05 0.03 0.02 0.01 0.005 0.15 0.10 0.06 0.04; do
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 300); do grep -q '^[0-9]' "$work/display" && break; sleep 0.1; done
  grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start: $(tail -n 2 "$work/xvfb.log")"
  display=":$(head -n 1 "$work/display")"
  : >"$work/display"
  DISPLAY=$display "$WINDOW" "Quendel lost" QuendelLost 0 0 400 300 3000 >"$work/window" &
  WINDOW_PID=$!
  for _ in $(seq 1 300); do [ -s "$work/window" ] && break; sleep 0.1; done
  [ -s "$work/window" ] || fail "the test window did not come up"

  DISPLAY=$display "$Q" tree --format json >"$work/out" 2>"$work/err" &
  qpid=$!
  sleep "$delay"
  kill -STOP "$XVFB_PID"
  if kill -0 "$qpid" 2>/dev/null && ! grep -q . "$work/out"; then
    kill -KILL "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    mid=1
  else
    mid=0
  fi
  wait "$qpid"
  rc=$?
  cleanup
  lines=$(grep -c '' "$work/err")
  case $rc in
    0)
      [ "$lines" -eq 0 ] || fail "exit 0 after $delay s with messages: $(cat "$work/err")"
      jq -e 'length > 0' "$work/out" >/dev/null || fail "exit 0 after $delay s without a whole document"
      # Killed after quendel had read everything (it was still writing):
      # then the document must be the whole desktop, the 3000 children of
      # the test window included, none lost as if destroyed.
      children=$(jq '[.. | objects | select(.text? == "Quendel lost")][0].children | length' "$work/out")
      [ "$children" = 3000 ] || fail "exit 0 after $delay s with $children of the 3000 children"
      if [ "$mid" -eq 1 ]; then
        echo "delay $delay s: the reads were done before the server went away (exit 0, the whole desktop)"
      else
        echo "delay $delay s: finished before the server went away (exit 0, a whole document)"
      fi
      ;;
    1)
      [ ! -s "$work/out" ] || fail "exit 1 after $delay s with $(wc -c <"$work/out") bytes on stdout"
      [ "$lines" -eq 1 ] || fail "exit 1 after $delay s with $lines lines on stderr: $(cat "$work/err")"
      msg="$(cat "$work/err")"
      case $msg in
        "quendel: lost the connection to the X display \"$display\"")
          caught=$((caught + 1))
          echo "delay $delay s: caught mid-read: $msg"
          ;;
        "quendel: cannot open the X display \"$display\""*)
          echo "delay $delay s: the server went away before quendel connected: $msg"
          ;;
        *) fail "exit 1 after $delay s with an unexpected message: $msg" ;;
      esac
      ;;
    *) fail "exit $rc after $delay s: $(cat "$work/err")" ;;
  esac
  [ "$caught" -ge 2 ] && break
done
[ "$caught" -ge 1 ] || fail "no run was caught mid-read; the desktop reads too fast for these delays"
echo "PASS: $caught runs caught mid-read, each one line and exit 1"
