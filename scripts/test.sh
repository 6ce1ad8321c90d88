#!/bin/sh
# Builds everything and runs every test under Wine, on a virtual display.
# The tests run in a Wine prefix of their own (build/test-prefix): the user's
# (build/wineprefix, that of scripts/interact) is never written, and the run
# fails if it was.
set -eu
cd "$(dirname "$0")/.."
user_prefix="$PWD/build/wineprefix"
export WINEPREFIX="$PWD/build/test-prefix"
user_state() { cat "$user_prefix"/*.reg 2>/dev/null | cksum; }
user_before=$(user_state)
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
status=0
xvfb-run -a sh -c '
  wineserver -p
  wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  ctest --test-dir build --output-on-failure "$@"
  status=$?
  wineserver -k
  exit $status' test-run "$@" || status=$?
if [ "$(user_state)" != "$user_before" ]; then
  echo "test.sh: the tests changed the user's Wine prefix $user_prefix" >&2
  status=1
fi
exit $status
