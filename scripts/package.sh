#!/bin/sh
# Builds everything, then the Windows installer:
#   scripts/package.sh [--version VERSION] [-o FILE]
# into build/interact-VERSION.msi, with wixl from installer/interact.wxs.
# The programs are 64-bit, and so is the package. VERSION is the project's
# version; another may be given for the package alone (the tests make a
# later one to try an upgrade).
set -eu
cd "$(dirname "$0")/.."
version="" output=""
while [ $# -gt 0 ]; do
  case "$1" in
    --version) version=${2:?--version needs a value}; shift 2 ;;
    -o) output=${2:?-o needs a file}; shift 2 ;;
    *) echo "usage: scripts/package.sh [--version VERSION] [-o FILE]" >&2; exit 1 ;;
  esac
done
scripts/setup.sh >/dev/null
[ -n "$version" ] || version=$(sed -n 's/.*kProgramVersion\[\] = "\(.*\)";/\1/p' build/protocol/Version.h)
output=${output:-build/interact-$version.msi}
wixl --arch x64 -D Version="$version" -D BuildDir=build -o "$output" installer/interact.wxs
echo "$output"
