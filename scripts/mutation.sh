#!/usr/bin/env bash
# Plants each fault of a list in the simulator's code in turn, rebuilds the
# native simulator tests, runs them, and says which test caught the fault or
# that it SURVIVED. Ends with "N planted, M survived" and exits non-zero when a
# fault survived or could not be planted. A developer's tool and a step of the
# benchmark routine, not a CI test: it rebuilds once per fault.
#
# Usage: mutation.sh [FAULT-LIST] [NAME ...]
#   FAULT-LIST  default scripts/mutation-faults.txt; names pick faults of it.
#   ZV_MUTATION_BUILD moves the build folder (default build/mutation), which
#   build/native never shares. Faults are planted in a private copy of the
#   sources kept there, never in the working tree, so no fault can be
#   committed by accident; each planted file is put back, also on Ctrl-C.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
FAULTS="${1:-$ROOT/scripts/mutation-faults.txt}"
shift $(( $# > 0 ? 1 : 0 ))
ONLY=("$@")
BUILD="${ZV_MUTATION_BUILD:-$ROOT/build/mutation}"
JOBS="$(nproc)"
LOG="$BUILD/mutation-logs"
SRC="$BUILD/src"
TREE="$BUILD/tree"

[ -f "$FAULTS" ] || { echo "mutation.sh: no fault list at $FAULTS" >&2; exit 2; }

build() { cmake --build "$TREE" -j "$JOBS" --target simulator_tests >"$1" 2>&1; }
# The first failing simulator test, or nothing when all pass.
run_tests() {
  ctest --test-dir "$TREE" -R '^simulator\.' -j "$JOBS" --stop-on-failure >"$1" 2>&1 && return 0
  sed -n 's/^[[:space:]]*[0-9]* - \(simulator\.[^ ]*\).*/\1/p' "$1" | head -n 1
  return 1
}

# The copy: the working tree's files as they are now (uncommitted changes too);
# only files whose bytes differ are copied, so that rebuilds stay incremental
# and a copy left planted by a killed run is put right.
sync_sources() {
  local f
  (cd "$ROOT" && git ls-files -co --exclude-standard) | while IFS= read -r f; do
    [ -f "$ROOT/$f" ] || continue
    if ! cmp -s "$ROOT/$f" "$SRC/$f"; then mkdir -p "$SRC/$(dirname "$f")"; cp -p "$ROOT/$f" "$SRC/$f"; touch "$SRC/$f"; fi
  done
}

mkdir -p "$LOG" "$SRC"
sync_sources
cmake -S "$SRC" -B "$TREE" -DCMAKE_BUILD_TYPE=Release -DZV_SIMULATOR_TEST_TIMEOUT=60 >"$LOG/configure.log" 2>&1 ||
  { echo "mutation.sh: configuring $BUILD failed; see $LOG/configure.log" >&2; exit 2; }
build "$LOG/clean-build.log" || { echo "mutation.sh: the unchanged tree does not build; see $LOG/clean-build.log" >&2; exit 2; }
run_tests "$LOG/clean-tests.log" >/dev/null ||
  { echo "mutation.sh: the simulator tests fail without any fault; see $LOG/clean-tests.log" >&2; exit 2; }

planted=0; survived=0; broken=0
saved=""
# Put back with a fresh time, so that the next build compiles the original again.
restore() { if [ -n "$saved" ]; then cat "$saved" >"$target"; rm -f "$saved"; saved=""; fi; }
trap 'restore; exit 130' INT TERM
trap restore EXIT

printf '%-34s %-44s %s\n' "fault" "where" "caught by"
while IFS=$'\t' read -r name file original replacement; do
  case "$name" in ''|'#'*) continue ;; esac
  if [ ${#ONLY[@]} -gt 0 ] && [[ ! " ${ONLY[*]} " == *" $name "* ]]; then continue; fi
  target="$SRC/$file"
  # Snippets are literal; \n and \t in them stand for a line end and a tab.
  read -r count line < <(ORIGINAL="$original" perl -0ne '
    BEGIN { ($o = $ENV{ORIGINAL}) =~ s/\\n/\n/g; $o =~ s/\\t/\t/g }
    $n = () = /\Q$o\E/g; $at = /\Q$o\E/ ? 1 + (() = substr($_, 0, $-[0]) =~ /\n/g) : 0; print "$n $at\n"' \
    "$target" 2>/dev/null || echo "0 0")
  if [ "${count:-0}" != 1 ]; then
    printf '%-34s %-44s %s\n' "$name" "$file" "NOT PLANTED (the snippet stands there $count times, not once)"
    broken=$((broken + 1)); continue
  fi
  saved="$(mktemp)"; cp "$target" "$saved"
  ORIGINAL="$original" REPLACEMENT="$replacement" perl -0pi -e '
    BEGIN { for (\($o = $ENV{ORIGINAL}), \($r = $ENV{REPLACEMENT})) { $$_ =~ s/\\n/\n/g; $$_ =~ s/\\t/\t/g } }
    s/\Q$o\E/$r/' "$target"
  where="$file:$line"
  planted=$((planted + 1))
  if ! build "$LOG/$name.build.log"; then
    verdict="NOT BUILT (see $LOG/$name.build.log)"; broken=$((broken + 1))
  elif caught=$(run_tests "$LOG/$name.tests.log"); then
    verdict="SURVIVED"; survived=$((survived + 1))
  else
    verdict="${caught:-a test that failed to run (see $LOG/$name.tests.log)}"
  fi
  restore
  printf '%-34s %-44s %s\n' "$name" "$where" "$verdict"
done <"$FAULTS"

# Leave the build as the tree is, so that a later run starts from it.
build "$LOG/final-build.log" || echo "mutation.sh: rebuilding the unchanged tree failed" >&2
echo "$planted planted, $survived survived"
[ "$survived" -eq 0 ] && [ "$broken" -eq 0 ] && [ "$planted" -gt 0 ]
