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
