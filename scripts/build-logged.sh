#!/usr/bin/env bash
# Builds both trees for run.sh and test.sh with one line on the terminal: the
# build's output goes to build/build.log, and on failure its end is shown.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZV_BUILD:-$ROOT/build}"

mkdir -p "$BUILD"
LOG="$BUILD/build.log"
echo "Building the Linux tools and the Windows programs in $BUILD (output in $LOG)."
start=$SECONDS
if ! bash "$ROOT/scripts/build.sh" all >"$LOG" 2>&1; then
  tail -n 30 "$LOG" >&2
  echo "The build failed; the whole output is in $LOG." >&2
  exit 1
fi
echo "Built in $((SECONDS - start)) s."
