#!/usr/bin/env bash
# Usage: converter_matches_native.sh WIN_EXE NATIVE_EXE TRACE WORKDIR
# Converts TRACE with both builds of the converter and compares the bytes.
set -euo pipefail
win_exe="$1" native_exe="$2" trace="$3" work="$4"
[ -x "$native_exe" ] || { echo "native converter not built: $native_exe" >&2; exit 1; }
mkdir -p "$work"
rm -f "$work/native.bin" "$work/win.bin"
"$native_exe" "$trace" "$work/native.bin" >/dev/null
"$(dirname "$0")/../../../scripts/wine-exec.sh" "$win_exe" "$(winepath -w "$trace")" \
  "$(winepath -w "$work")\\win.bin" >/dev/null
[ -s "$work/native.bin" ] || { echo "native converter wrote nothing" >&2; exit 1; }
cmp "$work/native.bin" "$work/win.bin"
echo "identical: $(stat -c %s "$work/native.bin") bytes"
