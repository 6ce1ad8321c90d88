#!/bin/sh
# The Linux install for a user, into a temporary home: the launchers start the
# program from any directory and interact-ask answers, the desktop entry is
# valid, and uninstalling leaves nothing but the device folder.
set -eu
. "$(dirname "$0")/InstallSandbox.sh"
cd "$here"

# The user's prefix is made ahead from the checkout's, which saves a minute.
data="$XDG_DATA_HOME/interact"
mkdir -p "$data"
copy_prefix "$data/prefix"
# The terms of use were accepted for good, so that the program starts to its index.
WINEPREFIX="$data/prefix" wine reg add 'HKCU\Software\Quendra\Interact' /v DisclaimerSeen /t REG_BINARY /d 01 /f >/dev/null
WINEPREFIX=$build_prefix scripts/install.sh >/dev/null

bin="$HOME/.local/bin"
entry="$XDG_DATA_HOME/applications/interact.desktop"
for file in "$bin/interact" "$bin/interact-ask" "$bin/interact-db" "$entry" "$XDG_DATA_HOME/icons/hicolor/32x32/apps/interact.png" \
            "$HOME/.local/lib/interact/interact.exe" "$data/device/QuendraInteractCEDatabase.orv"; do
  [ -f "$file" ] || fail "not installed: $file"
done
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
[ "$(identify -format '%m %wx%h' "$XDG_DATA_HOME/icons/hicolor/32x32/apps/interact.png")" = "PNG 32x32" ] ||
  fail "the icon is not a 32x32 PNG"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "$bin/interact" ] || fail "the desktop entry starts $exec_line"

# From another directory, with the checkout's settings out of the way.
unset WINEPREFIX
cd /
# The database tool, on a file named from the caller's directory.
(cd "$data/device" && "$bin/interact-db" check QuendraInteractCEDatabase.orv >"$work/check" 2>&1) ||
  fail "the installed interact-db does not check the database: $(cat "$work/check")"
"$exec_line" &
answer=$(ask_when_running "$bin/interact-ask" analyze --no-start --timeout 10 Warfarin Ibuprofen) ||
  fail "the program started by the launcher does not answer"
printf '%s\n' "$answer"
printf '%s\n' "$answer" | grep -q '^Warfarin: found$' || fail "Warfarin not found"
[ -f "$data/device/results.xml" ] || fail "no results file in the device folder"
# A report named from the caller's directory lands there, not in the device folder.
(cd "$HOME" && ask_when_running "$bin/interact-ask" analyze --no-start --timeout 10 --report chart.html \
   Warfarin Ibuprofen >/dev/null) || fail "no report made through the launcher"
grep -q 'Warfarin' "$HOME/chart.html" || fail "the report is not in the caller's directory"
rm "$HOME/chart.html"
# The installed launcher prints the report to PDF with Chromium, into the caller's directory.
(cd "$HOME" && ask_when_running "$bin/interact-ask" analyze --no-start --timeout 10 --pdf chart.pdf \
   Warfarin Ibuprofen >/dev/null) || fail "no PDF made through the installed launcher"
[ "$(head -c 5 "$HOME/chart.pdf")" = "%PDF-" ] || fail "the installed launcher's --pdf made no PDF"
rm "$HOME/chart.pdf"
mkdir -p "$here/build/screenshots"
import -window root -crop 240x320+0+0 +repage "$here/build/screenshots/linux-installed.png"
# Another device folder is refused while the program runs on this one; taken after it ends.
status=0
INTERACT_DEVICE="$work/other" "$bin/interact-ask" analyze --no-start Warfarin Ibuprofen >/dev/null 2>&1 || status=$?
[ $status -eq 3 ] || fail "the installed launcher took another device folder while the program ran (exit $status)"
"$bin/interact" /Q || true
wait_for sh -c '! (WINEPREFIX="$1" && . "$2" && program_runs)' - "$data/prefix" "$HOME/.local/lib/interact/wine-env.sh" ||
  fail "the program did not end"
INTERACT_DEVICE="$work/other" INTERACT_PREPARE_ONLY=1 "$bin/interact" || fail "INTERACT_DEVICE refused after the end"
[ -f "$work/other/QuendraInteractCEDatabase.orv" ] || fail "the installed launcher ignores INTERACT_DEVICE"
WINEPREFIX="$data/prefix" wineserver -k
sandbox_prefix=""

cd "$here"
scripts/install.sh --uninstall >/dev/null
left=$(find "$HOME" -type f ! -path "$data/device/*")
[ -z "$left" ] || fail "left after uninstalling: $left"
[ -f "$data/device/QuendraInteractCEDatabase.orv" ] || fail "the device folder is gone"
echo "passed"
