#!/usr/bin/env bash
# Usage: windows_outputs.sh RURAVIDURE_EXE TRCCONV_EXE WORKDIR CASE
# The Windows programs' outputs under Wine. CASE is
#   same-file:  an output that is the input, by its own name, another spelling (other case, /
#               for \) or a hard link, is refused, also with a mistake on the command line,
#               and the input keeps its bytes;
#   collisions: sixteen runs of each program at once on one output all succeed, the output is
#               whole, a user's <output>.partial is untouched and nothing is left beside it;
#   killed:     a conversion killed at a few moments leaves its output as it was or whole, and
#               nothing beside it (the temporary file is marked for deletion while written).
set -euo pipefail
sim_exe="$1" conv_exe="$2" work="$3" case="$4"
wine_exec="$(dirname "$0")/../../../scripts/wine-exec.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
win() { winepath -w "$1"; }

# A small text trace and its binary form, made by the Windows converter itself.
perl -e 'my $x = 1; for (1 .. 3000) { $x = ($x * 1103515245 + 12345) & 0x7fffffff; printf "R %x\n", ($x % 4096) * 4 }' \
  >"$work/in.trc"
"$wine_exec" "$conv_exe" -q "$(win "$work/in.trc")" "$(win "$work/t.bin")" || fail "the first conversion failed"
[ "$(stat -c %s "$work/t.bin")" -gt 11000 ] || fail "the test trace is $(stat -c %s "$work/t.bin") bytes"
wwork="$(win "$work")"

case "$case" in
  same-file)
    ln "$work/t.bin" "$work/hard.bin"
    cp "$work/in.trc" "$work/in.keep"
    cp "$work/t.bin" "$work/t.keep"
    for report in "$wwork\\t.bin" "$wwork\\T.BIN" "${wwork//\\//}/t.bin" "$wwork\\hard.bin"; do
      for mistake in "-i512" "-i0" "-i512 -q"; do
        status=0
        # shellcheck disable=SC2086
        "$wine_exec" "$sim_exe" -Fcsv "-f$wwork\\t.bin" -Cfa -l4 $mistake -M4096 "-o$report" \
          2>"$work/stderr.txt" || status=$?
        [ "$status" -eq 1 ] || fail "-o$report with $mistake: status $status"
        grep -q "is the trace file itself" "$work/stderr.txt" || fail "-o$report: $(cat "$work/stderr.txt")"
        cmp -s "$work/t.bin" "$work/t.keep" || fail "-o$report with $mistake changed the trace"
      done
    done
    for output in "$wwork\\in.trc" "$wwork\\IN.TRC" "${wwork//\\//}/in.trc"; do
      status=0
      "$wine_exec" "$conv_exe" "$wwork\\in.trc" "$output" 2>"$work/stderr.txt" || status=$?
      [ "$status" -eq 1 ] || fail "trcconv onto its input $output: status $status"
      grep -q "is the input trace itself" "$work/stderr.txt" || fail "$output: $(cat "$work/stderr.txt")"
      cmp -s "$work/in.trc" "$work/in.keep" || fail "trcconv onto $output changed its input"
    done
    echo "refused: 12 simulator runs and 3 conversions onto their input; both inputs unchanged"
    ;;
  collisions)
    "$wine_exec" "$sim_exe" -Fcsv "-f$wwork\\t.bin" -Cfa -l4 -i512 -M65536 "-o$wwork\\alone.csv" \
      || fail "the single run failed"
    printf 'mine' >"$work/r.csv.partial"
    pids=()
    for k in $(seq 1 16); do
      "$wine_exec" "$sim_exe" -Fcsv "-f$wwork\\t.bin" -Cfa -l4 -i512 -M65536 "-o$wwork\\r.csv" \
        >"$work/sim$k.log" 2>&1 &
      pids+=($!)
      "$wine_exec" "$conv_exe" -q "$wwork\\in.trc" "$wwork\\c.bin" >"$work/conv$k.log" 2>&1 &
      pids+=($!)
    done
    failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
    [ "$failed" -eq 0 ] || fail "$failed of 32 runs failed: $(cat "$work"/*.log)"
    cmp "$work/r.csv" "$work/alone.csv" || fail "the report of the sixteen runs is not whole"
    cmp "$work/c.bin" "$work/t.bin" || fail "the converted trace of the sixteen runs is not whole"
    [ "$(cat "$work/r.csv.partial")" = mine ] || fail "the user's r.csv.partial was changed"
    left="$(cd "$work" && ls | grep -v -e '\.log$' | tr '\n' ' ')"
    [ "$left" = "alone.csv c.bin in.trc r.csv r.csv.partial t.bin " ] || fail "left beside the outputs: $left"
    echo "32 runs at once on two outputs: all succeeded, both outputs whole, nothing left"
    ;;
  killed)
    perl -e 'for (1 .. 3000000) { printf "R %x\n", $_ * 4 }' >"$work/big.trc"
    "$wine_exec" "$conv_exe" -q "$wwork\\big.trc" "$wwork\\whole.bin" || fail "the whole conversion failed"
    for delay in 0.1 0.2 0.3 0.4 0.6; do
      printf 'old' >"$work/out.bin"
      "$wine_exec" "$conv_exe" -q "$wwork\\big.trc" "$wwork\\out.bin" &
      pid=$!
      sleep "$delay"
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      sleep 0.5  # the Wine server closes the killed program's handles
      [ "$(cat "$work/out.bin")" = old ] || cmp -s "$work/out.bin" "$work/whole.bin" \
        || fail "killed after ${delay}s: out.bin is neither the old one nor whole"
      left="$(cd "$work" && ls | tr '\n' ' ')"
      [ "$left" = "big.trc in.trc out.bin t.bin whole.bin " ] || fail "killed after ${delay}s, left: $left"
    done
    echo "5 conversions killed: each output old or whole, nothing left beside it"
    ;;
  *) fail "unknown case $case" ;;
esac
