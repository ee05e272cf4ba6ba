#!/bin/sh
# Runs a Windows test program under Wine in the test prefix; exits 77 (skipped) where Wine is absent.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
prefix=$1
shift
wine=$(command -v wine || command -v wine64 || command -v wine-stable)
if [ -z "$wine" ]; then
  echo "wine is not installed: the Windows programs cannot run here"
  exit 77
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec "$wine" "$@"
