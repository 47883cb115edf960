#!/usr/bin/env bash
# Drives the window on a virtual X server as a user would (clipboard, clicks, keys) and takes
# screenshots of what it shows: the error spot brought into view after a failed Format, in the
# light theme and under a dark GTK theme, and a file opened from the command line.
#   scripts/desktop-look.sh [BRAKOLIN] [OUTDIR]
# Needs the packages of `scripts/install-deps.sh --desktop`.
set -euo pipefail
cd "$(dirname "$0")/.."
app=$(realpath "${1:-build/app/brakolin}")
out=$(realpath -m "${2:-build/look}")
mkdir -p "$out"

for tool in Xvfb xdotool xclip import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --desktop" >&2; exit 2; }
done

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# 3,001 lines with an error on line 2,501.
doc=$out/error-at-2501.json
{
  echo "["
  for i in $(seq 2 2500); do echo "  {\"n\": $i, \"name\": \"item $i\", \"ok\": true, \"v\": null},"; done
  echo "  +1,"
  for i in $(seq 2502 3000); do echo "  {\"n\": $i, \"name\": \"item $i\", \"ok\": false},"; done
  echo "  0]"
} >"$doc"

now_ms() { date +%s%3N; }

# Starts the window with the given environment and arguments; sets app_pid and win.
start_app() {
  env "$@" &
  app_pid=$!
  win=$(xdotool search --sync --onlyvisible --name "Brakolin v\." | head -n 1)
  xdotool windowmove "$win" 0 0
  sleep 0.5
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# Pastes $doc with the paste button, then Formats with ctrl+Return; shot named $1.
paste_and_format() {
  xclip -selection clipboard -i <"$doc"
  xdotool mousemove --window "$win" 16 40 click 1  # the paste button
  sleep 0.5
  xdotool key --window "$win" ctrl+End
  sleep 0.3
  import -window root "$out/$1-before.png"
  local t0 t1
  t0=$(now_ms)
  xdotool key --window "$win" ctrl+Return
  # Until the error's line number turns red in the input's gutter: a small crop keeps each look
  # short, so the time is close to what the screen shows.
  local seen=0
  for _ in $(seq 200); do
    import -window root -crop 40x196+0+50 "$out/.probe.png"
    seen=$(convert "$out/.probe.png" -fx 'r>0.7 && g<0.45 && b<0.45' -format '%[fx:maxima]' info: 2>/dev/null || echo 0)
    [ "$seen" = 1 ] && break
  done
  t1=$(now_ms)
  sleep 0.3
  import -window root "$out/$1.png"
  rm -f "$out/.probe.png"
  if [ "$seen" = 1 ]; then
    echo "$1: error line marked on the screen $((t1 - t0)) ms after ctrl+Return"
  else
    echo "$1: no mark seen on the screen" >&2
  fi
  convert "$out/$1.png" -crop 200x50+0+130 -scale 400% "$out/$1-zoom.png"
}

start_app QT_QPA_PLATFORMTHEME= "$app"
paste_and_format light-error-spot
stop_app

start_app QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark "$app"
paste_and_format dark-error-spot
stop_app

start_app QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark "$app" "$doc"
import -window root "$out/dark-opened-file.png"
xdotool mousemove --window "$win" 400 150 click 1  # into the input
xdotool key --window "$win" ctrl+Home Down End Return
xdotool type --window "$win" '  "typed",'
sleep 0.3
import -window root "$out/dark-modified-line.png"
stop_app

start_app "$app" "$out/missing.json"
import -window root "$out/light-missing-file.png"
stop_app

echo "screenshots in $out"
