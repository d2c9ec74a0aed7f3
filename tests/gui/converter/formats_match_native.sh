#!/usr/bin/env bash
# Usage: formats_match_native.sh WIN_EXE NATIVE_EXE SAMPLE_TRACE WORKDIR
# trcconv.exe under Wine reads every format, plain and gzip, and standard input, into the bytes
# that the native converter writes; a cut gzip stream fails in both and leaves no output.
set -euo pipefail
win_exe="$1" native_exe="$2" sample="$3" work="$4"
wine_exec="$(dirname "$0")/../../../scripts/wine-exec.sh"
[ -x "$native_exe" ] || { echo "native converter not built: $native_exe" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"

# One input of each format, with comments, CR LF, 64-bit addresses and a line of no rule.
{ echo "# din"; for i in $(seq 0 400); do printf '%d %x\r\n' $((i % 4)) $((0x1fff0000 + 8 * i)); done; } > din.txt
{ echo "==7== Lackey"; for i in $(seq 0 400); do
    printf 'I  %08x,4\n L 1ffeff%04x,8\n S %08x,4\n M %08x,8\n' $((0x400000 + 4 * i)) $i $((0x8000 + i)) $((0x9000 + i))
  done; echo "program output"; echo "==7== Exit code: 0"; } > lackey.out
{ for i in $(seq 0 400); do printf 'l 0x%x %d\ns 0x%x 1\n' $((0x7fff0000 + 4 * i)) $i $((0x10000 + i)); done; } > ls.txt
cp "$sample" sample.trc
for f in din.txt lackey.out ls.txt sample.trc; do gzip -c "$f" > "$f.gz"; done
head -c 300 lackey.out.gz > cut.gz

failed=0
check() {  # NAME ARGS...: the same bytes, or the same refusal with no output
  local name="$1"; shift
  local n=0 w=0
  "$native_exe" "$@" "native-$name.bin" >/dev/null 2>&1 || n=$?
  local args=() a
  for a in "$@"; do [ -e "$a" ] && args+=("$(winepath -w "$PWD/$a")") || args+=("$a"); done
  "$wine_exec" "$win_exe" "${args[@]}" "$(winepath -w "$PWD")\\win-$name.bin" >/dev/null 2>&1 || w=$?
  if [ "$n" -ne "$w" ]; then
    echo "$name: native exit $n, Windows exit $w"; failed=1
  elif [ "$n" -eq 0 ] && ! cmp -s "native-$name.bin" "win-$name.bin"; then
    echo "$name: the binary traces differ"; failed=1
  elif [ "$n" -ne 0 ] && ls ./*"$name".bin* >/dev/null 2>&1; then
    echo "$name: a refused conversion left a file"; failed=1
  else
    echo "$name: same (exit $n, $( [ "$n" -eq 0 ] && stat -c %s "native-$name.bin" || echo 0) bytes)"
  fi
}
for f in din.txt lackey.out ls.txt sample.trc; do
  check "$f" "$f"
  check "$f.gz" "$f.gz"
done
check kinds-i --kinds=i lackey.out
check kinds-d --from=lackey --kinds=d lackey.out.gz
check cut cut.gz

# Standard input, gzip-compressed.
"$native_exe" - native-stdin.bin < din.txt.gz >/dev/null
"$wine_exec" "$win_exe" - "$(winepath -w "$PWD")\\win-stdin.bin" < din.txt.gz >/dev/null
cmp native-stdin.bin win-stdin.bin && echo "stdin: same" || { echo "stdin: the binary traces differ"; failed=1; }
exit $failed
