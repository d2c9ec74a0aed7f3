#!/usr/bin/env bash
# Builds both trees: build/native (Linux) and build/win (32-bit Windows,
# programs in build/win/bin). Usage: build.sh [native|win|all]; ZV_BUILD
# moves the build folder (default build/).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
WHAT="${1:-all}"
BUILD="${ZV_BUILD:-$ROOT/build}"
JOBS="$(nproc)"

if [ "$WHAT" = native ] || [ "$WHAT" = all ]; then
  cmake -S "$ROOT" -B "$BUILD/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD/native" -j "$JOBS"
fi
if [ "$WHAT" = win ] || [ "$WHAT" = all ]; then
  cmake -S "$ROOT" -B "$BUILD/win" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DZV_NATIVE_BUILD_DIR="$BUILD/native" >/dev/null
  cmake --build "$BUILD/win" -j "$JOBS"
fi
