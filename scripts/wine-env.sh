# Sourced by the test scripts: a throwaway Wine prefix on a private virtual X
# display. zv_wine_start DIR sets them up, zv_wine_stop tears them down.

zv_wine_start() {
  local dir="$1" n
  mkdir -p "$dir"
  export WINEPREFIX="$dir/prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  # A new prefix would otherwise offer to install Mono and Gecko and wait.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"

  for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  ZV_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! xdpyinfo >/dev/null 2>&1; then
    echo "The virtual X display :$n did not start; see $dir/xvfb.log." >&2
    return 1
  fi
  wineboot -i >"$dir/wineboot.log" 2>&1
  wineserver -w
}

zv_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  [ -n "${ZV_XVFB_PID:-}" ] && kill "$ZV_XVFB_PID" >/dev/null 2>&1 || true
  ZV_XVFB_PID=""
}
