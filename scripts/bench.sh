#!/bin/sh
# Builds everything and runs the benchmarks, which print their figures. They
# run on a virtual display in a device folder of their own, drive B:, with the
# terms of use accepted for good so that the program starts straight to its index.
# With names (scripts/bench.sh soak requests), only those benchmarks run; the
# soak (soak_bench) takes some minutes.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
. scripts/wine-env.sh
mkdir -p build/bench-device
ln -sfn "$PWD/build/bench-device" "$WINEPREFIX/dosdevices/b:"
cd build/bench-device
wineserver -k 2>/dev/null || true
benches=""
for name in "$@"; do benches="$benches ../bin/${name%_bench}_bench.exe"; done
xvfb-run -a sh -c '
  wineserver -p
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Quendra\\Interact" /v DisclaimerSeen /t REG_BINARY /d 01 /f >/dev/null 2>&1
  for bench in ${1:-../bin/*_bench.exe}; do
    echo "== $(basename "$bench" .exe)"
    wine "$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")"
  done
  wineserver -k' bench-run "$benches"
