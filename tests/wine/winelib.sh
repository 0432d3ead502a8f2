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

# wine_start_display: a private Xvfb for this script; sets DISPLAY. Xvfb picks a
# free display number itself (-displayfd), so two scripts started together never
# share one server (the one that lost the race would lose its display when the
# other ends).
wine_start_display() {
  local numfile n="" i
  numfile="$(mktemp /tmp/tds-xvfb.XXXXXX)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  WINE_XVFB_PID=$!
  for i in $(seq 100); do
    n="$(head -n 1 "$numfile")"
    [ -n "$n" ] && break
    kill -0 "$WINE_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  [ -n "$n" ] || { wine_stop_display; return 1; }
  export DISPLAY=":$n"
}

wine_stop_display() {
  [ -n "${WINE_XVFB_PID:-}" ] && kill "$WINE_XVFB_PID" 2>/dev/null && wait "$WINE_XVFB_PID" 2>/dev/null
  unset DISPLAY WINE_XVFB_PID
}
