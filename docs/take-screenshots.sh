#!/usr/bin/env bash
# Retakes the README's screenshots: the fresh dialog, and the report of the
# sample trace in Notepad, each in a Wine virtual desktop (which draws the
# window frame) on a private virtual display with the tests' kind of prefix.
# Needs the Windows build (bash scripts/build.sh win) and ImageMagick's import.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZV_BUILD:-$ROOT/build}"
BIN="$BUILD/win/bin"
cd "$ROOT"

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
zv_wine_start "$BUILD/screenshots"
trap zv_wine_stop EXIT

# Shows a program in a virtual desktop of WIDTHxHEIGHT, waits for it to draw,
# and saves the desktop as OUT.
shoot() {
  local size="$1" out="$2"
  shift 2
  wine explorer "/desktop=shot,$size" "$@" >/dev/null 2>&1 &
  local shown=$!
  sleep 8
  import -window root -crop "$size+0+0" +repage -colors 64 "$out"
  wineserver -k >/dev/null 2>&1 || true
  wait "$shown" || true
}

cd "$BIN"
shoot 760x620 "$ROOT/docs/dialog.png" zavadudado.exe

# The report as the front end makes it: the converter and the simulator with
# its command line, on files in the prefix's temporary folder.
temp='C:\users\Public\Temp'
mkdir -p "$WINEPREFIX/drive_c/users/Public/Temp"
wine trcconv.exe "$(winepath -w "$ROOT/samples/sample.trc")" "$temp\\trc1a2b.tmp" >/dev/null
# Through cmd, so that the report's command line starts "ruravidure" as the front end's does.
wine cmd /c "ruravidure -Fbasic -f$temp\\trc1a2b.tmp -Rlru -Csa -Tu -t1000000000 -o$temp\\res1a2c.tmp -a7 -b14 -l4 -n1" \
  >/dev/null
shoot 794x876 "$ROOT/docs/report-in-notepad.png" start /max notepad "$temp\\res1a2c.tmp"
echo "Saved docs/dialog.png and docs/report-in-notepad.png."
