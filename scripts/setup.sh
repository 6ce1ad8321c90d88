#!/bin/sh
# Installs what the build needs from Debian's packages, creates the Wine
# prefix under build/ and builds everything: the Windows build into build/,
# the native core and its tools into build-native/. Used by run.sh and test.sh.
set -eu
cd "$(dirname "$0")/.."

packages="cmake make g++ g++-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools wine wine64
          xvfb xauth imagemagick googletest nlohmann-json3-dev wixl desktop-file-utils
          python3 python3-distributed pkg-config libcpp-httplib-dev curl wrk chromium poppler-utils
          xdotool"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages; install them as root with:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends$missing" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

. scripts/wine-env.sh
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # A crashing program prints its backtrace and ends, instead of waiting on a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
fi
# Drives of the prefix: D: is the device folder the program runs in, T: the
# folder the tests work in. Each drive's root is "\" for the program.
mkdir -p build/device build/test-device
ln -sfn "$PWD/build/device" "$WINEPREFIX/dosdevices/d:"
ln -sfn "$PWD/build/test-device" "$WINEPREFIX/dosdevices/t:"

cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-native -j"$(nproc)"
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DNATIVE_BUILD_DIR="$PWD/build-native" >/dev/null
cmake --build build -j"$(nproc)"
