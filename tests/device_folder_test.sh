#!/bin/sh
# One device folder per prefix while the program runs: a launcher asked for
# another folder refuses, naming both, and leaves drive D: as it was; once
# the program has ended, the other folder is taken. In a prefix of its own.
set -eu
. "$(dirname "$0")/InstallSandbox.sh"
cd "$here"
copy_prefix "$work/prefix"
export WINEPREFIX="$work/prefix"
accept_terms_for_good
first="$work/first"
second="$work/second"

# The program runs on the first folder, started by interact-ask (it stays, hidden).
INTERACT_DEVICE="$first" scripts/interact-ask analyze Warfarin Ibuprofen >"$work/answer" 2>&1 ||
  fail "the first request failed: $(cat "$work/answer")"

status=0
INTERACT_DEVICE="$second" scripts/interact-ask analyze --json Warfarin Fluconazole >"$work/refused" 2>&1 || status=$?
[ $status -eq 3 ] || fail "another folder while the program runs gave exit $status: $(cat "$work/refused")"
grep -qF "runs on the device folder $first, not $second" "$work/refused" || fail "the refusal says: $(cat "$work/refused")"
[ "$(readlink "$WINEPREFIX/dosdevices/d:")" = "$first" ] || fail "drive D: moved to $(readlink "$WINEPREFIX/dosdevices/d:")"
[ ! -e "$second" ] || fail "the refused folder was made"

# The same folder again is served; after the program ends, the second folder is taken.
INTERACT_DEVICE="$first" scripts/interact-ask analyze Warfarin Ibuprofen >/dev/null 2>&1 || fail "the same folder was refused"
wine "$here/build/bin/interact.exe" /Q || true  # ends with -1 (255) by design
wait_for sh -c '! (. scripts/wine-env.sh && program_runs)' || fail "the program did not end"
INTERACT_DEVICE="$second" scripts/interact-ask analyze Warfarin Fluconazole >"$work/answer" 2>&1 ||
  fail "the second folder after the end failed: $(cat "$work/answer")"
[ "$(readlink "$WINEPREFIX/dosdevices/d:")" = "$second" ] || fail "drive D: is not the second folder"
wine "$here/build/bin/interact.exe" /Q || true
