#!/usr/bin/env bash
# Runs the program: installs and builds what is needed, then opens the dialog
# under Wine on the user's X display. Without a display it runs the
# command-line path on the sample trace instead: convert it, simulate it, and
# print the report. One line per phase; the build's output goes to build/build.log.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZV_BUILD:-$ROOT/build}"
cd "$ROOT"

bash scripts/setup.sh

bash scripts/build-logged.sh || exit 1

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 && [ -f "$BUILD/win/bin/zavadudado.exe" ]; then
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh
  if [ -n "${WINEPREFIX:-}" ]; then
    # Someone else's prefix: used as it is, fonts and all.
    zv_wine_settings
    echo "Wine prefix: $WINEPREFIX, from WINEPREFIX, used as it is (labels may be cut if it lacks MS Sans Serif)."
  else
    prefix="$BUILD/wine-prefix"
    if [ -f "$prefix/system.reg" ]; then
      echo "Wine prefix: $prefix, the project's own (set WINEPREFIX to use another)."
    else
      echo "Wine prefix: making $prefix, the project's own (set WINEPREFIX to use another); about 15 s."
    fi
    zv_wine_prepare "$prefix" "$BUILD/wineboot.log"
  fi
  echo "Opening zavadudado under Wine on display $DISPLAY; the simulator ruravidure.exe sits beside it in $BUILD/win/bin."
  cd "$BUILD/win/bin"
  exec wine zavadudado.exe
fi

echo "There is no X display to open the dialog on, so this runs the sample trace through the command-line tools instead."
out="$BUILD/sample-run"
mkdir -p "$out"
"$BUILD/native/tools/trcconv" "$ROOT/samples/sample.trc" "$out/sample.bin"
if [ -x "$BUILD/native/simulator/ruravidure" ]; then
  "$BUILD/native/simulator/ruravidure" -Fbasic -f"$out/sample.bin" -Rlru -Csa -Tu -t1000000000 \
    -o"$out/report.txt" -a7 -b14 -l4 -n1
  cat "$out/report.txt"
  echo "The report is in $out/report.txt."
fi
