#!/bin/sh
# Makes the README's screenshots: the terms of use, the index, the About box,
# analysis results and a monograph on the demonstration database, each the
# 240 x 320 device screen. The About box is opened with xdotool (Debian's
# xdotool), as a person would: "Index", then "About".
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
. scripts/wine-env.sh
out="$PWD/docs/screenshots"
device="$PWD/build/screenshot-device"
rm -rf "$device"
mkdir -p "$out" "$device"
cp build/QuendraInteractCEDatabase.orv "$device/"
ln -sfn "$device" "$WINEPREFIX/dosdevices/d:"
wineserver -k 2>/dev/null || true
export SHOTS="$out" BIN="$PWD/build/bin"
cd "$device"
xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  shot() { sleep 3; import -window root -crop 240x320+0+0 +repage "$SHOTS/$1.png"; }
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
  wine "$BIN/interact-ask.exe" analyze --ui Warfarin Ibuprofen Clarithromycin Simvastatin >/dev/null &
  shot analysis
  wine "$BIN/interact-ask.exe" show 0 >/dev/null &
  shot monograph
  wineserver -k'
ln -sfn "$(cd ../.. && pwd)/build/device" "$WINEPREFIX/dosdevices/d:"
ls "$out"
