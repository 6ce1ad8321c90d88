# Sourced by the install tests: a temporary home and, for Wine, a copy of the
# test command's prefix (making a new one takes a minute) with a server of its
# own; all removed at exit. The test runs on the test command's virtual display.
here=$(cd "$(dirname "$0")/.." && pwd)
build_prefix=${WINEPREFIX:-$here/build/wineprefix}
work=$(mktemp -d)
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
# Wine's menu builder would write desktop entries into the home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
sandbox_prefix=""

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Copies the checkout's prefix to $1, without the checkout's drives, and
# starts its server.
copy_prefix() {
  cp -a "$build_prefix" "$1"
  rm -f "$1/dosdevices/d:" "$1/dosdevices/t:"
  sandbox_prefix=$1
  WINEPREFIX=$1 wineserver -p
}

# Accepts the program's terms of use for good in the prefix $WINEPREFIX, so
# that it starts straight to its index.
accept_terms_for_good() {
  wine reg add 'HKCU\Software\Quendra\Interact' /v DisclaimerSeen /t REG_BINARY /d 01 /f >/dev/null 2>&1
}

cleanup() {
  [ -z "$sandbox_prefix" ] || WINEPREFIX=$sandbox_prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Waits up to 10 seconds for the command $@ to succeed.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -lt 20 ] || return 1
    sleep 0.5
  done
}

# Waits up to 20 seconds for the program that $@ asks (interact-ask with
# --no-start) to answer; prints the answer. The answer goes through a file: a
# Wine process started meanwhile (the desktop, say) would hold a pipe open.
ask_when_running() {
  tries=0
  until "$@" >"$work/answer" 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 40 ] || { cat "$work/answer" >&2; return 1; }
    sleep 0.5
  done
  tr -d '\r' <"$work/answer"
}
