# Sourced: the environment in which this checkout runs Windows programs under Wine.
WINEPREFIX="${WINEPREFIX:-$(pwd)/build/wineprefix}"
WINEDEBUG="${WINEDEBUG:--all}"
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
LANG=en_US.UTF-8
# Without the en_US locale installed, Wine would cut command-line arguments to 7 bits.
LC_ALL=C.UTF-8
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES LANG LC_ALL
