#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest, in the prefix and on the
# display that scripts/test.sh prepared. Refuses to run without them, so a
# Wine test never silently uses a user's own prefix.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "Wine tests need the prefix and display of scripts/test.sh; run that instead." >&2
  exit 1
fi
exec wine "$@"
