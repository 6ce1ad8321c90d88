#!/bin/sh
# Builds everything and runs every test under Wine, on a virtual display.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
. scripts/wine-env.sh
wineserver -k 2>/dev/null || true

# Everything runs inside the virtual display, Wine's server and services too:
# a desktop process started without a display would serve every later window.
# One persistent server for the whole run lets each test program start in well
# under a second; its services start before the tests so that they do not
# inherit, and hold open, the output of the first test. The virtual display
# has no window manager: Wine is told not to wait for one, which would cost
# two seconds for every top-level window destroyed.
exec xvfb-run -a sh -c '
  wineserver -p
  wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  ctest --test-dir build --output-on-failure "$@"
  status=$?
  wineserver -k
  exit $status' test-run "$@"
