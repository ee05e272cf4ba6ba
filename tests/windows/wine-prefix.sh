#!/bin/sh
# Makes the Wine prefix the Windows test programs run in, once; exits 77 (skipped) where Wine is absent.
# Windows are made by Wine's null graphics driver, so no display is needed.
# Usage: wine-prefix.sh PREFIX
prefix=$1
wine=$(command -v wine || command -v wine64 || command -v wine-stable)
wineboot=$(command -v wineboot || command -v wineboot-stable)
if [ -z "$wine" ] || [ -z "$wineboot" ]; then
  echo "wine is not installed: the Windows programs cannot run here"
  exit 77
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ -f "$prefix/.vellora-ready" ]; then
  exit 0
fi
"$wineboot" -i || exit 1
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f || exit 1
wineserver=$(command -v wineserver || command -v wineserver-stable)
[ -n "$wineserver" ] && "$wineserver" -w
touch "$prefix/.vellora-ready"
