#!/bin/sh
# Builds everything and installs it for the current user, or with PREFIX for
# everyone (PREFIX=/usr/local); scripts/install.sh --uninstall removes it again.
#   PREFIX/lib/interact        the programs, the demonstration database, the launcher's settings
#   PREFIX/bin                 the launchers interact and interact-ask
#   DATA/applications          the desktop entry; DATA/icons the program's icon
# PREFIX is ~/.local by default; DATA is XDG_DATA_HOME (default ~/.local/share)
# for a user's install and PREFIX/share with PREFIX. Each user's Wine prefix and
# device folder live under XDG_DATA_HOME/interact, made by the launcher at its
# first start; --uninstall removes the Wine prefix and keeps the device folder.
set -eu
cd "$(dirname "$0")/.."
user_data=${XDG_DATA_HOME:-$HOME/.local/share}
if [ -n "${PREFIX:-}" ]; then
  data=$PREFIX/share
else
  PREFIX=$HOME/.local
  data=$user_data
fi
lib=$PREFIX/lib/interact
bin=$PREFIX/bin
entry=$data/applications/interact.desktop
icon=$data/icons/hicolor/32x32/apps/interact.png

case "${1:-}" in
  --uninstall)
    rm -rf "$lib" "$user_data/interact/prefix"
    rm -f "$bin/interact" "$bin/interact-ask" "$bin/interact-db" "$entry" "$icon"
    echo "Removed interact; the device folder $user_data/interact/device stays."
    exit 0 ;;
  "") ;;
  *) echo "usage: scripts/install.sh [--uninstall]" >&2; exit 1 ;;
esac

scripts/setup.sh >/dev/null
mkdir -p "$lib" "$bin" "$(dirname "$entry")" "$(dirname "$icon")"
cp build/bin/interact.exe build/bin/interact-ask.exe build/bin/interact-db.exe \
   build/QuendraInteractCEDatabase.orv scripts/wine-env.sh scripts/caller-paths.sh "$lib/"
for launcher in interact interact-ask interact-db; do
  sed "s|@LIB@|$lib|" scripts/launcher.in > "$bin/$launcher"
  chmod 755 "$bin/$launcher"
done
convert 'build/resources/generated/interact.ico[0]' "$icon"
sed "s|@BIN@|$bin|" scripts/interact.desktop.in > "$entry"
# A user's install prepares the device folder now; with PREFIX each user's
# launcher does it at the first start.
[ "$data" != "$user_data" ] || INTERACT_PREPARE_ONLY=1 "$bin/interact"
echo "Installed interact into $PREFIX; start it with $bin/interact or from the desktop's menu."
