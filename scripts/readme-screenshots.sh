#!/bin/sh
# Makes the README's screenshots: the terms of use, the index, the About
# box, the selections, an item's interacting categories, analysis results and
# a monograph on the demonstration database, and the titles drop-down with the
# demonstration companions installed, each the 240 x 320 device screen, and
# the first page of an analysis report printed to PDF by Chromium. The
# other screens are reached with taps and keys (Debian's xdotool) where the
# screens put their rows and buttons at 96 dots per inch.
set -eu
cd "$(dirname "$0")/.."
# A Wine prefix of its own: the user's (scripts/interact's) is left alone.
export WINEPREFIX="$PWD/build/screenshot-prefix"
scripts/setup.sh >/dev/null
. scripts/wine-env.sh
out="$PWD/docs/screenshots"
device="$PWD/build/screenshot-device"
rm -rf "$device"
mkdir -p "$out" "$device"
cp build/QuendraInteractCEDatabase.orv "$device/"
ln -sfn "$device" "$WINEPREFIX/dosdevices/d:"
wineserver -k 2>/dev/null || true
export SHOTS="$out" BIN="$PWD/build/bin" SCRIPTS="$PWD/scripts"
cd "$device"
xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  shot() { sleep 3; import -window root -crop "${2:-240}x${3:-320}+0+0" +repage "$SHOTS/$1.png"; }
  wineserver -p
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wine reg delete "HKCU\\Software\\Quendra\\Interact" /f >/dev/null 2>&1
  wine "$BIN/interact.exe" &
  shot terms
  wine "$BIN/interact.exe" /Q
  wine reg add "HKCU\\Software\\Quendra\\Interact" /v DisclaimerSeen /t REG_BINARY /d 01 /f >/dev/null 2>&1
  wine "$BIN/interact.exe" &
  shot index
  xdotool mousemove 40 309 click 1 sleep 1 key Down Return
  shot about
  xdotool key Return
  # Three items ticked, then "Show Selected Items".
  for row in 64 112 144; do xdotool mousemove 11 $row click 1; sleep 0.5; done
  xdotool mousemove 103 310 click 1
  shot selections
  # Back to the index, and a tap on the name Amiodarone.
  xdotool mousemove 95 310 click 1
  sleep 1
  xdotool mousemove 60 80 click 1
  shot categories
  wine "$BIN/interact-ask.exe" analyze --ui Warfarin Ibuprofen Clarithromycin Simvastatin >/dev/null &
  shot analysis
  wine "$BIN/interact-ask.exe" show 0 >/dev/null &
  shot monograph
  wine "$BIN/interact.exe" /Q
  "$SCRIPTS/install-companions" >/dev/null
  wine "$BIN/interact.exe" &
  sleep 4
  xdotool mousemove 150 310 click 1
  shot titles 400   # the drop-down reaches past the device screen
  "$SCRIPTS/install-companions" --remove
  wine "$BIN/interact-ask.exe" analyze --report report.html --paper A4 Warfarin "Aspiquell 75" Ibuprofen \
    Clarithromycin Simvastatin Coaguvel >/dev/null
  wineserver -k'
# The report's first page as Chromium prints it, as scripts/interact-ask --pdf does.
sandbox=""
[ "$(id -u)" -ne 0 ] || sandbox=--no-sandbox
XDG_CONFIG_HOME="$device/browser" XDG_CACHE_HOME="$device/browser" chromium --headless --disable-gpu $sandbox --no-pdf-header-footer --no-first-run \
  --user-data-dir="$device/browser" --print-to-pdf="$device/report.pdf" "$device/report.html" >/dev/null 2>&1
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$device/report.pdf" "$out/report"
ln -sfn "$(cd ../.. && pwd)/build/device" "$WINEPREFIX/dosdevices/d:"
ls "$out"
