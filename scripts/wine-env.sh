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
