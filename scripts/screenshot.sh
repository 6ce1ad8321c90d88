#!/bin/sh
# Runs a program on a virtual display and saves a screenshot of the display.
#   scripts/screenshot.sh OUTPUT.png PROGRAM [ARGUMENTS...]
# PROGRAM is a Windows program (.exe, run under Wine in the device folder
# build/device) or a command such as scripts/interact. The screenshot is taken
# after SCREENSHOT_DELAY seconds (default 3); then everything is ended.
set -eu
[ $# -ge 2 ] || { echo "usage: scripts/screenshot.sh OUTPUT.png PROGRAM [ARGUMENTS...]" >&2; exit 2; }
output=$(realpath -m "$1")
program=$(realpath "$2")
shift 2
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
mkdir -p build/device "$(dirname "$output")"
cd build/device
case "$program" in
  *.exe) launch="wine $program" ;;
  *) launch="$program" ;;
esac
export SCREENSHOT_OUTPUT="$output" SCREENSHOT_LAUNCH="$launch" SCREENSHOT_DELAY="${SCREENSHOT_DELAY:-3}"
export INTERACT_WINDOW_MANAGER=N
xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  $SCREENSHOT_LAUNCH "$@" &
  sleep "$SCREENSHOT_DELAY"
  import -window root "$SCREENSHOT_OUTPUT"
  wineserver -k' screenshot "$@"
echo "Screenshot: $output"
