# Shared pieces of the scripts that run Windows programs under Wine. Sourced.
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=wineserver
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while a prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# wine_template_ensure DIR: makes the template prefix once per build. It is only
# complete after wineboot -i has finished and wineserver -w has returned.
wine_template_ensure() {
  local template="$1"
  [ -f "$template/.complete" ] && return 0
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    [ -f "$template/.complete" ] && exit 0
    rm -rf "$template"
    local display_started=""
    if [ -z "${DISPLAY:-}" ]; then wine_start_display && display_started=1; fi
    WINEPREFIX="$template" timeout 180 "$WINE64" wineboot -i >"$template.log" 2>&1 </dev/null
    WINEPREFIX="$template" timeout 60 "$WINESERVER" -w >/dev/null 2>&1
    [ -n "$display_started" ] && wine_stop_display
    if [ -f "$template/system.reg" ] && [ -d "$template/drive_c/windows/system32" ]; then
      touch "$template/.complete"
    else
      echo "winelib: making the Wine prefix $template failed; see $template.log" >&2
      exit 1
    fi
  ) 9>"$template.lock"
}

# wine_prefix_copy TEMPLATE DIR: a fresh prefix for one suite.
wine_prefix_copy() {
  mkdir -p "$2" && cp -a "$1/." "$2/" && rm -f "$2/.complete"
}

# wine_start_display: a private Xvfb for this script; sets DISPLAY.
wine_start_display() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      WINE_XVFB_PID=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
      return 0
    fi
  done
  return 1
}

wine_stop_display() {
  [ -n "${WINE_XVFB_PID:-}" ] && kill "$WINE_XVFB_PID" 2>/dev/null && wait "$WINE_XVFB_PID" 2>/dev/null
  unset DISPLAY WINE_XVFB_PID
}
