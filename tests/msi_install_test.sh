#!/bin/sh
# The Windows installer end to end: built, installed silently into a prefix of
# the test's own, the program started from its Start-menu shortcut finds the
# installed database, interact-ask answers from the install folder, a later
# package upgrades in place and uninstalling removes the programs but keeps
# the user's remembered selection.
set -eu
. "$(dirname "$0")/InstallSandbox.sh"
cd "$here"

version=$(sed -n 's/.*kProgramVersion\[\] = "\(.*\)";/\1/p' build/protocol/Version.h)
later=$(echo "$version" | awk -F. '{ print $1 "." $2 "." $3 + 1 }')
WINEPREFIX=$build_prefix scripts/package.sh -o "$work/first.msi" >/dev/null
WINEPREFIX=$build_prefix scripts/package.sh --version "$later" -o "$work/later.msi" >/dev/null
echo "package: $(stat -c %s "$work/first.msi") bytes"

copy_prefix "$work/prefix"
export WINEPREFIX="$work/prefix"
key='HKCU\Software\Quendra\Interact'
# The terms of use were accepted for good, so that the program starts to its index.
wine reg add "$key" /v DisclaimerSeen /t REG_BINARY /d 01 /f >/dev/null

# The entries of the list of installed programs that are ours.
installed() {
  wine uninstaller --list 2>/dev/null | tr -d '\r' | grep 'Orvi-Interact' || true
}
registry_value() {
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

wine msiexec /i "$work/first.msi" /qn || fail "silent install"
[ "$(installed | wc -l)" -eq 1 ] || fail "one entry among the installed programs: $(installed)"

device=$(registry_value DeviceFolder)
[ -n "$device" ] || fail "no DeviceFolder value"
device_unix=$(wine winepath -u "$device" 2>/dev/null | tr -d '\r')
[ -f "$device_unix/QuendraInteractCEDatabase.orv" ] || fail "no database in the device folder $device"
shortcut=$(find "$WINEPREFIX/drive_c/users" -name 'Orvi-Interact.lnk' | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
install_dir=$(find "$WINEPREFIX/drive_c/users" -path '*/Programs/Orvi-Interact' -type d | head -n 1)
for program in interact.exe interact-db.exe interact-ask.exe; do
  [ -f "$install_dir/$program" ] || fail "$program not installed"
done

# Started as the Start menu starts it, from the device folder's drive root or not.
wine start /unix "$shortcut"
answer=$(ask_when_running wine "$install_dir/interact-ask.exe" analyze --no-start --timeout 10 Warfarin Ibuprofen) ||
  fail "the program started from the shortcut does not answer"
printf '%s\n' "$answer"
printf '%s\n' "$answer" | grep -q '^Warfarin: found$' || fail "Warfarin not found"
printf '%s\n' "$answer" | grep -q '^ *Ibuprofen  risk ' || fail "no interaction listed"
results=$(registry_value DocFileName)
[ "$results" = "${device}results.xml" ] || fail "results written to $results, not beside the installed database"
mkdir -p build/screenshots
import -window root -crop 240x320+0+0 +repage build/screenshots/msi-installed.png
wine "$install_dir/interact.exe" /Q || true
selection_stored() { [ -n "$(registry_value SavedItemArray)" ]; }
wait_for selection_stored || fail "no remembered selection stored"
saved=$(registry_value SavedItemArray)

wine msiexec /i "$work/later.msi" /qn || fail "upgrade"
[ "$(installed | wc -l)" -eq 1 ] || fail "one entry after the upgrade: $(installed)"
[ -f "$install_dir/interact.exe" ] || fail "the program is gone after the upgrade"
product=$(installed | cut -d'|' -f1)
shown_version=$(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" \
  /v DisplayVersion 2>/dev/null | tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p')
[ "$shown_version" = "$later" ] || fail "the installed programs list version $shown_version, not $later"

wine msiexec /x "$work/later.msi" /qn || fail "uninstall"
[ -z "$(installed)" ] || fail "still listed after uninstalling: $(installed)"
for program in interact.exe interact-db.exe interact-ask.exe; do
  [ ! -e "$install_dir/$program" ] || fail "$program left after uninstalling"
done
[ ! -e "$shortcut" ] || fail "shortcut left after uninstalling"
[ -z "$(registry_value DeviceFolder)" ] || fail "DeviceFolder left after uninstalling"
[ "$(registry_value SavedItemArray)" = "$saved" ] || fail "the remembered selection is gone"
echo "passed"
