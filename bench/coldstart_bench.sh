#!/bin/sh
# The cold start, measured from outside: from scripts/interact, typed in a
# shell with no Wine process of the prefix running, to the index screen being
# shown (its menu bar, a window of its own, mapped on the display beside the
# main window), beside a bare Win32 program that shows one window
# (build/bin/bare_window.exe), started through the same launcher steps
# (run_in_device_folder, its registry step included) to that window being
# mapped. Median of the rounds (--rounds N, 5 by default), on a virtual
# display without a window manager. Run by scripts/bench.sh coldstart, in the
# benchmarks' prefix and device folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=5
[ "${1:-}" != --rounds ] || rounds=${2:?--rounds needs a number}
export INTERACT_DEVICE="$root/build/bench-device" INTERACT_WINDOW_MANAGER=N ROUNDS="$rounds"
xvfb-run -a sh -c '
  . scripts/wine-env.sh
  wine reg add "HKCU\\Software\\Quendra\\Interact" /v DisclaimerSeen /t REG_BINARY /d 01 /f >/dev/null 2>&1
  # Milliseconds from the start of "$@" to $1 visible windows of the class $2
  # on the display, or -1 when they were not shown within 30 s; then every
  # Wine process of the prefix ends.
  measure() {
    windows=$1 class=$2
    shift 2
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    start=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1 &
    tries=0
    until [ "$(xdotool search --onlyvisible --class "$class" 2>/dev/null | wc -l)" -ge "$windows" ]; do
      tries=$((tries + 1))
      [ $tries -lt 3000 ] || { echo "  ** $class showed no window within 30 s" >&2; break; }
      sleep 0.01
    done
    end=$(date +%s%N)
    wineserver -k 2>/dev/null || true
    wait || true
    if [ $tries -lt 3000 ]; then echo $(( (end - start) / 1000000 )); else echo -1; fi
  }
  # The median of the rounds; -1 when any round was not measured.
  median() { sort -n | awk "{ v[NR] = \$1 } END { print (v[1] < 0 ? -1 : v[int((NR + 1) / 2)]) }"; }
  program=$(for round in $(seq "$ROUNDS"); do measure 2 interact.exe scripts/interact; done | median)
  bare=$(for round in $(seq "$ROUNDS"); do
    measure 1 bare_window.exe sh -c ". scripts/wine-env.sh && run_in_device_folder \"\$INTERACT_DEVICE\" \"\$PWD/build/bin/bare_window.exe\""
  done | median)
  if [ "$program" -lt 0 ] || [ "$bare" -lt 0 ]; then
    echo "Cold start: not measured, a window was not shown in some round (above)"
    exit 1
  fi
  echo "Cold start, no Wine process running, to the window on the display (median of $ROUNDS rounds)"
  printf "  scripts/interact to the index screen shown:                 %6d ms\n" "$program"
  printf "  a bare program, one window, through the same launcher steps: %6d ms\n" "$bare"
  awk -v p="$program" -v b="$bare" "BEGIN { printf \"  ratio: %.2fx (target: at most 1.2x)\n\", p / b }"
'
