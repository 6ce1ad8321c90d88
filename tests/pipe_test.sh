#!/bin/sh
# The README's pipe: scripts/interact-ask analyze --json piped into another
# program, with neither the program nor Wine's server running, ends when
# interact-ask does and carries the JSON. Neither the program it starts nor
# the server it starts may keep the pipe open. In a prefix of its own (a copy
# of the test command's) and a device folder of its own.
set -eu
. "$(dirname "$0")/InstallSandbox.sh"
cd "$here"
prefix="$work/prefix"
copy_prefix "$prefix"
export WINEPREFIX="$prefix" INTERACT_DEVICE="$work/device"
# The terms of use accepted for good, then no server left running.
accept_terms_for_good
wineserver -k
wineserver -w

(scripts/interact-ask analyze --json Warfarin Ibuprofen | cat >"$work/answer.json"; echo ended >"$work/ended") &
tries=0
until [ -f "$work/ended" ]; do
  tries=$((tries + 1))
  [ $tries -lt 60 ] || fail "the pipe was still open after 30 seconds"
  sleep 0.5
done
grep -q '"items":\["Warfarin","Ibuprofen"\]' "$work/answer.json" || fail "no pair in: $(cat "$work/answer.json")"
# The program still runs, hidden, after the pipe ended.
wine "$here/build/bin/interact.exe" /Q || true  # ends with -1 (255) by design
echo "the pipe ended after about $((tries / 2)) s with the JSON"
