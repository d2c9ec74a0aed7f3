#!/usr/bin/env bash
# Runs the program: builds what is needed, then opens the dialog under Wine on
# the user's X display. Without a display it runs the command-line path on the
# sample trace instead: convert it, simulate it, and print the report.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZV_BUILD:-$ROOT/build}"
cd "$ROOT"

bash scripts/setup.sh
bash scripts/build.sh all >"$BUILD.log" 2>&1 || { cat "$BUILD.log" >&2; echo "The build failed." >&2; exit 1; }

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 && [ -f "$BUILD/win/bin/zavadudado.exe" ]; then
  # The user's own Wine prefix (WINEPREFIX or ~/.wine); a new one is set up
  # without offering to install Mono and Gecko.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG="${WINEDEBUG:--all}"
  echo "Opening zavadudado under Wine; the simulator ruravidure.exe sits beside it in $BUILD/win/bin."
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
