# Sourced by the run and test scripts: Wine prefixes that draw the front end as
# it was laid out, and for the tests a private virtual X display.
#   zv_wine_prepare PREFIX   makes the prefix if it is new and gives it the fonts
#   zv_wine_start DIR        tests: a throwaway prefix DIR/prefix on a display of its own
#   zv_wine_stop             ends what zv_wine_start started

# The dialogs name "MS Sans Serif", and the window frame draws its caption
# buttons with Marlett. Debian's fonts-wine installs both in /usr/share/wine/fonts,
# but Wine 8 opens only the prefix's C:\windows\Fonts for the fonts its registry
# names (MS Sans Serif = sserife.fon) and fontconfig's folders for the rest; it
# never looks in its own data folder. Without these two, GDI falls back to
# Liberation Sans, wider than the layout, and the caption buttons show letters.
ZV_WINE_FONT_DIR=/usr/share/wine/fonts
ZV_WINE_FONTS=(sserife.fon marlett.ttf)

# Wine's settings for our programs: no offer to install Mono and Gecko (it would
# wait for a click in a new prefix), and no debug chatter.
zv_wine_settings() {
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG="${WINEDEBUG:--all}"
}

# Links the two fonts into the prefix's font folder.
zv_wine_fonts() {
  local fonts="$1/drive_c/windows/Fonts" f
  mkdir -p "$fonts"
  for f in "${ZV_WINE_FONTS[@]}"; do
    if [ ! -f "$ZV_WINE_FONT_DIR/$f" ]; then
      echo "Wine's font $ZV_WINE_FONT_DIR/$f is missing; install the package fonts-wine." >&2
      return 1
    fi
    ln -sfn "$ZV_WINE_FONT_DIR/$f" "$fonts/$f"
  done
}

# Makes a 32-bit prefix at PREFIX if there is none (wineboot, about 15 s) and
# links the fonts into it; exports WINEPREFIX. The log of wineboot goes to LOG.
zv_wine_prepare() {
  local prefix="$1" log="${2:-/dev/null}"
  export WINEPREFIX="$prefix"
  zv_wine_settings
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    WINEARCH=win32 wineboot -i >"$log" 2>&1
    wineserver -w
    if [ ! -f "$prefix/system.reg" ]; then
      echo "Wine could not make the prefix $prefix; see $log." >&2
      return 1
    fi
  fi
  zv_wine_fonts "$prefix"
}

zv_wine_start() {
  local dir="$1" n
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"   # Wine takes only an absolute prefix path.
  rm -rf "$dir/prefix"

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
  export WINEARCH=win32
  zv_wine_prepare "$dir/prefix" "$dir/wineboot.log"
}

zv_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  [ -n "${ZV_XVFB_PID:-}" ] && kill "$ZV_XVFB_PID" >/dev/null 2>&1 || true
  ZV_XVFB_PID=""
}
