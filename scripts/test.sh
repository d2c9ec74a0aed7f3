#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both trees, runs the
# native unit tests, then the Windows programs' tests under Wine on a private
# virtual display with a throwaway prefix. One line per phase; the build's
# output goes to build/build.log, the tests' to the terminal and build/test-logs.
# Exits non-zero when any test fails or when no test ran.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZV_BUILD:-$ROOT/build}"
cd "$ROOT"

bash scripts/setup.sh || { echo "Installing the test dependencies failed." >&2; exit 1; }

bash scripts/build-logged.sh || exit 1

LOG_DIR="$BUILD/test-logs"
mkdir -p "$LOG_DIR"
rm -f "$LOG_DIR"/*.log
status=0

echo "Running the native unit tests."
ctest --test-dir "$BUILD/native" --output-on-failure --no-tests=error -j "$(nproc)" \
  2>&1 | tee "$LOG_DIR/native.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
echo "Starting Wine: a virtual X display and a new prefix in $BUILD/wine-run."
if zv_wine_start "$BUILD/wine-run"; then
  trap zv_wine_stop EXIT
  echo "Running the Windows tests under Wine on display $DISPLAY, one at a time (about 10 minutes)."
  # One at a time: the dialog tests share the display and its focus.
  ctest --test-dir "$BUILD/win" --output-on-failure --no-tests=error --timeout 900 \
    2>&1 | tee "$LOG_DIR/wine.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
else
  echo "Wine could not be prepared; the Windows tests did not run." >&2
  status=1
fi

# One closing line over both runs, from CTest's "N tests failed out of M".
passed=0; failed=0
while read -r bad total; do
  passed=$((passed + total - bad)); failed=$((failed + bad))
done < <(grep -hoE '[0-9]+ tests failed out of [0-9]+' "$LOG_DIR/native.log" "$LOG_DIR/wine.log" 2>/dev/null \
         | awk '{print $1, $NF}')
[ "$passed" -gt 0 ] || status=1
echo "all: $passed passed, $failed failed"
exit $status
