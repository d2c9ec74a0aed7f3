#!/usr/bin/env bash
# Usage: windows_matches_native.sh WIN_EXE NATIVE_EXE WORKDIR CASE
# Runs ruravidure.exe under Wine and the native ruravidure on one small binary
# trace and compares what they report. CASE is MODE-POLICY (dm-lru ... fa-opt),
# fa-lru-long (a trace long enough for several chunks of the fully associative
# LRU engine), front-end-form, quoted-path or error-report.
set -euo pipefail
win_exe="$1" native_exe="$2" work="$3" case="$4"
wine_exec="$(dirname "$0")/../../../scripts/wine-exec.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$native_exe" ] || fail "native simulator not built: $native_exe"
rm -rf "$work"
mkdir -p "$work/My Traces"

# A trace with some locality: straight runs of code, a hot stack and scattered
# data, from a fixed linear congruential sequence (perl is part of every Debian).
make_trace() {
  perl -e '
    my ($out, $n) = @ARGV; my ($x, $pc) = (12345, 0x400000); my @a;
    for (1 .. $n) {
      $x = ($x * 1103515245 + 12345) & 0x7fffffff; my $r = $x % 100;
      if ($r < 50) { push @a, $pc; $pc += 4; $pc = 0x400000 + ($x % 4096) * 4 if $x % 9 == 0 }
      elsif ($r < 80) { push @a, 0x7fff0000 - (($x >> 8) % 1024) * 4 }
      else { push @a, 0x10000000 + (($x >> 4) % 1048576) * 4 }
    }
    open(my $f, ">:raw", $out) or die "$out: $!"; print $f pack("V*", @a); close $f or die "$out: $!";
  ' "$1" "$2"
}
trace="$work/My Traces/trace.bin"
records=20000
[ "$case" = fa-lru-long ] && records=600000  # past one chunk of the fully associative LRU engine
make_trace "$trace" "$records"
[ "$(stat -c %s "$trace")" -eq $((4 * records)) ] || fail "the test trace is $(stat -c %s "$trace") bytes"
wtrace="$(winepath -w "$trace")"
wwork="$(winepath -w "$work")"

mode_args() {
  case "$1" in
    dm) echo "-Cdm -a4 -b10 -c14" ;;
    sa) echo "-Csa -a0 -b9 -l4 -n3" ;;
    fa) echo "-Cfa -l4 -i256 -M32768" ;;
  esac
}

# Compares the csv reports of both builds; the Windows one must end its lines with CR LF.
compare_csv() {
  local mode="$1" policy="$2"
  # shellcheck disable=SC2046
  "$native_exe" -Fcsv "-f$trace" "-R$policy" -Tu $(mode_args "$mode") "-o$work/native.csv" \
    || fail "native run failed"
  # shellcheck disable=SC2046
  "$wine_exec" "$win_exe" -Fcsv "-f$wtrace" "-R$policy" -Tu $(mode_args "$mode") "-o$wwork\\win.csv" \
    || fail "Windows run failed with status $?"
  [ -s "$work/win.csv" ] || fail "the Windows run wrote no report"
  if grep -qv $'\r$' "$work/win.csv"; then fail "a line of the Windows report does not end with CR LF"; fi
  tr -d '\r' <"$work/win.csv" >"$work/win-lf.csv"
  diff "$work/native.csv" "$work/win-lf.csv" || fail "the counts differ"
  echo "identical: $(($(wc -l <"$work/native.csv") - 1)) caches, $mode $policy"
}

case "$case" in
  fa-lru-long) compare_csv fa lru ;;
  dm-* | sa-* | fa-*) compare_csv "${case%-*}" "${case#*-}" ;;
  front-end-form)
    # The exact form the front end writes, into a report file that already exists, empty.
    : >"$work/res1.tmp"
    "$wine_exec" "$win_exe" -Fbasic "-f$wtrace" -Rlru -Csa -Tu -t1000000000 "-o$wwork\\res1.tmp" -a7 -b14 -l4 -n1 \
      || fail "the run failed"
    tr -d '\r' <"$work/res1.tmp" >"$work/res1.txt"
    grep -q '^References simulated  20000 (limit -t1000000000)$' "$work/res1.txt" || fail "no reference count"
    "$native_exe" -Fbasic "-f$trace" -Rlru -Csa -Tu -t1000000000 "-o$work/native.txt" -a7 -b14 -l4 -n1
    # The tables and the chart are the same; paths, command line and time differ.
    sed -n '/^Miss ratio by/,/^Simulated/p' "$work/res1.txt" | grep -v '^Simulated' >"$work/win-tables.txt"
    sed -n '/^Miss ratio by/,/^Simulated/p' "$work/native.txt" | grep -v '^Simulated' >"$work/native-tables.txt"
    [ "$(wc -l <"$work/native-tables.txt")" -gt 30 ] || fail "the native report has no tables"
    diff "$work/native-tables.txt" "$work/win-tables.txt" || fail "the tables differ"
    echo "identical tables and chart: $(wc -l <"$work/win-tables.txt") lines"
    ;;
  quoted-path)
    # The C runtime joins -f"...\My Traces\trace.bin" into one argument. A batch
    # file hands the command shell the line exactly as written here.
    cp "$win_exe" "$work/ruravidure.exe"
    printf '@ruravidure.exe -Fcsv -f"%s" -Rlru -Cfa -Tu -l4 -i256 -M32768 -o"%s\\quoted.csv"\r\n' \
      "$wtrace" "$wwork" >"$work/run.bat"
    (cd "$work" && "$wine_exec" cmd /c run.bat) || fail "the run with a quoted path failed"
    [ -s "$work/quoted.csv" ] || fail "the run with a quoted path wrote no report"
    "$native_exe" -Fcsv "-f$trace" -Rlru -Cfa -Tu -l4 -i256 -M32768 "-o$work/native.csv"
    tr -d '\r' <"$work/quoted.csv" | diff "$work/native.csv" - || fail "the counts differ"
    echo "quoted path read whole: $(($(wc -l <"$work/native.csv") - 1)) caches agree"
    ;;
  error-report)
    printf 'abc' >"$work/three.bin"
    : >"$work/err.txt"
    status=0
    "$wine_exec" "$win_exe" -Fbasic "-f$(winepath -w "$work/three.bin")" -Rlru -Csa -Tu -t1000000000 \
      "-o$wwork\\err.txt" -a7 -b14 -l4 -n1 2>"$work/stderr.txt" || status=$?
    [ "$status" -ne 0 ] || fail "a 3-byte trace was reported as a success"
    grep -q "is 3 bytes long, which is not a whole number of 4-byte addresses" "$work/err.txt" \
      || fail "the report file does not say what is wrong: $(cat "$work/err.txt")"
    grep -q "is 3 bytes long" "$work/stderr.txt" || fail "standard error does not say what is wrong"
    echo "refused with status $status: $(head -1 "$work/err.txt" | tr -d '\r')"
    ;;
  *) fail "unknown case $case" ;;
esac
