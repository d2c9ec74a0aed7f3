# Sourced by the test scripts: a throwaway Wine prefix on a private virtual X
# display. zv_wine_start DIR sets them up, zv_wine_stop tears them down.

zv_wine_start() {
  local dir="$1" n
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"   # Wine takes only an absolute prefix path.
  export WINEPREFIX="$dir/prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  # A new prefix would otherwise offer to install Mono and Gecko and wait.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"

  # Xvfb picks the display itself: it takes the first number whose lock file
  # it can create (an atomic step), then writes that number to fd 3 once it
  # accepts connections. Two runs started at once therefore never share one.
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  ZV_XVFB_PID=$!
  local i
  n=""
  for i in $(seq 1 100); do
    # The number is whole once its line has ended.
    if [ "$(wc -l <"$dir/display")" -ge 1 ]; then n="$(tr -dc 0-9 <"$dir/display")"; break; fi
    kill -0 "$ZV_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$n" ]; then
    echo "The virtual X display did not start; see $dir/xvfb.log." >&2
    return 1
  fi
  export DISPLAY=":$n"
  wineboot -i >"$dir/wineboot.log" 2>&1
  wineserver -w
}

zv_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  [ -n "${ZV_XVFB_PID:-}" ] && kill "$ZV_XVFB_PID" >/dev/null 2>&1 || true
  ZV_XVFB_PID=""
}
