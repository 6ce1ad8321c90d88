#!/bin/sh
# Builds everything, installs the demonstration database into the device
# folder, and shows what the program can do with it so far: the database
# tool's check and summary of the installed file.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
cp build/QuendraInteractCEDatabase.orv build/device/
cd build/device
../../scripts/interact-db check QuendraInteractCEDatabase.orv
../../scripts/interact-db info QuendraInteractCEDatabase.orv
