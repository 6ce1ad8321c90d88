#!/bin/sh
# Builds everything, installs the demonstration database into the device
# folder build/device and starts the program on it. On a machine without a
# display it runs the program on a virtual display instead, saves a
# screenshot and prints its path.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
if [ -n "${DISPLAY:-}" ]; then
  exec scripts/interact "$@"
fi
mkdir -p build/screenshots
echo "No display: running the program on a virtual display for a screenshot."
SCREENSHOT_DELAY=5 scripts/screenshot.sh build/screenshots/interact.png scripts/interact "$@"
