#!/bin/sh
# Runs the fuzz tests over N seeds for each input (10000 unless given), from a
# random first seed unless one is given, and prints for each input the count,
# the time and every seed that failed with the command that replays it. A
# crash or a hang ends the test program: the run goes on after that seed.
# It runs in a Wine prefix of its own, so that scripts/test.sh may run meanwhile.
#   scripts/fuzz.sh [N [FIRST [SUITE]]]     e.g. scripts/fuzz.sh 1 123 DatabaseFuzz
set -eu
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build/fuzz-prefix"
count=${1:-10000}
first=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
suites=${3:-"DatabaseFuzz DrugListFuzz SavedItemArrayFuzz CopyDataFuzz MenuBarFuzz"}

if [ -z "${FUZZ_ON_DISPLAY:-}" ]; then
  scripts/setup.sh >/dev/null
  . scripts/wine-env.sh
  wineserver -k 2>/dev/null || true
  FUZZ_ON_DISPLAY=1 exec xvfb-run -a "$0" "$count" "$first" "$suites"
fi

. scripts/wine-env.sh
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
fi
# The tests work in a device folder of their own, drive F:.
mkdir -p build/fuzz-device
ln -sfn "$PWD/build/fuzz-device" "$WINEPREFIX/dosdevices/f:"
program="$PWD/build/bin/fuzz_tests.exe"
wineserver -p
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
cd build/fuzz-device

failures=0
for suite in $suites; do
  start=$(date +%s)
  next=$first
  end=$((first + count))
  while [ "$next" -lt "$end" ]; do
    output=$(INTERACT_FUZZ_SEEDS="$next:$((end - next))" wine "$program" --gtest_filter="$suite.Seeds" 2>&1 | tr -d '\r') || true
    if [ "$count" -eq 1 ]; then
      echo "$output"
    else
      echo "$output" | sed -n "s/^fuzz failed: $suite seed \([0-9]*\).*/&\n  replay: scripts\/fuzz.sh 1 \1 $suite/p"
    fi
    failures=$((failures + $(echo "$output" | grep -c '^fuzz failed' || true)))
    ended=$(echo "$output" | sed -n "s/^fuzz failed: $suite seed \([0-9]*\): .*/\1/p" | tail -n 1)
    if [ -n "$ended" ]; then
      next=$((ended + 1))
    elif echo "$output" | grep -q "^fuzz: $suite: "; then
      next=$end
    else
      echo "$output" | tail -n 20
      echo "$suite: the test program ended without a report after seed $next"
      failures=$((failures + 1))
      next=$end
    fi
  done
  echo "$suite: $count mutants, seeds $first to $((end - 1)), $(($(date +%s) - start)) s"
done
wineserver -k
echo "failed: $failures"
[ "$failures" -eq 0 ]
