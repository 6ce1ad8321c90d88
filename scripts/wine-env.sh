# Sourced: the environment in which this checkout runs Windows programs under Wine.
WINEPREFIX="${WINEPREFIX:-$(pwd)/build/wineprefix}"
WINEDEBUG="${WINEDEBUG:--all}"
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine takes its code page from the locale: 1252 unless a test of another one
# names its locale in INTERACT_LOCALE (ru_RU.UTF-8 gives 1251).
LANG=${INTERACT_LOCALE:-en_US.UTF-8}
# Without the en_US locale installed, Wine would cut command-line arguments to 7 bits.
LC_ALL=${INTERACT_LOCALE:-C.UTF-8}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES LANG LC_ALL

# Starts the prefix's Wine server, when none runs, with no standard stream of
# the caller's: a server started by a program's first call would keep the
# caller's output open, and a pipe into the caller would never end.
start_wine_server() {
  wineserver </dev/null >/dev/null 2>&1 || true
}

# Whether a Windows program of this prefix runs: interact.exe, in any of its
# folders. Wine names the program's file first in its command line; a shell or
# an editor that only mentions the file is no such process.
program_runs() {
  for process in /proc/[0-9]*; do
    case "$(head -z -n 1 "$process/cmdline" 2>/dev/null | tr -d '\0')" in
      *interact.exe)
        tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0 ;;
    esac
  done
  return 1
}

# Makes the device folder $1 drive D: of the prefix. While the program runs on
# another folder, drive D: stays: the launcher says which two folders differ
# and ends with 3, since the running program keeps its database open there
# and a request would be answered from one folder and reported from the other.
use_device_folder() {
  current=$(readlink "$WINEPREFIX/dosdevices/d:" 2>/dev/null || true)
  if [ -n "$current" ] && [ "$(realpath -m "$current")" != "$(realpath -m "$1")" ] && program_runs; then
    echo "interact: the program runs on the device folder $current, not $1;" >&2
    echo "end it first (scripts/interact /Q, or from its window), or leave INTERACT_DEVICE as it was" >&2
    exit 3
  fi
  mkdir -p "$1"
  ln -sfn "$1" "$WINEPREFIX/dosdevices/d:"
}

# The launcher's steps, then the program: drive D: of the prefix is the device
# folder $1 (given the demonstration database when it has none), the window
# manager setting is stored, and the Windows program $2 runs there with the
# arguments that follow, in place of the caller. Run from the checkout.
run_in_device_folder() {
  device=$1
  shift
  start_wine_server
  use_device_folder "$device"
  [ -f "$device/QuendraInteractCEDatabase.orv" ] || cp build/QuendraInteractCEDatabase.orv "$device/"
  # On a desktop the window manager looks after the program's windows; a virtual
  # display without one sets INTERACT_WINDOW_MANAGER=N.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "${INTERACT_WINDOW_MANAGER:-Y}" /f >/dev/null 2>&1
  cd "$device"
  exec wine "$@"
}
