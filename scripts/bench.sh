#!/bin/sh
# Builds everything and runs the benchmarks, which print their figures.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
. scripts/wine-env.sh
# The benchmarks work in a device folder of their own, mapped as drive B:.
mkdir -p build/bench-device
ln -sfn "$PWD/build/bench-device" "$WINEPREFIX/dosdevices/b:"
cd build/bench-device
for bench in ../bin/*_bench.exe; do
  echo "== $(basename "$bench" .exe)"
  wine "$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")"
done
