#!/usr/bin/env bash
# Drives the window on a virtual X server as a user would (clipboard, clicks, keys) and takes
# screenshots of what it shows: the error spot brought into view after a failed Format, in the
# light theme and under a dark GTK theme, a file opened from the command line, and text of many
# scripts with the editors' gestures (clicks by word, number and line, drag and drop, overwrite,
# the menu from the keyboard, word wrap, End on a wrapped row, the primary selection).
#   scripts/desktop-look.sh [BRAKOLIN] [OUTDIR]
# LOOK_DISPLAY=:N picks the X display (a free one at random otherwise).
# Needs the packages of `scripts/install-deps.sh --desktop`.
set -euo pipefail
cd "$(dirname "$0")/.."
app=$(realpath "${1:-build/app/brakolin}")
out=$(realpath -m "${2:-build/look}")
mkdir -p "$out"

for tool in Xvfb xdotool xclip import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --desktop" >&2; exit 2; }
done

display=${LOOK_DISPLAY:-:$((90 + RANDOM % 100))}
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

# Scripts and gestures. Keys go to the focused window (Qt drops keys sent to a window directly).
# The input's text starts 36 pixels in; its rows are 16 pixels high, the first centred at 59.
row() { echo $((59 + 16 * ($1 - 1))); }
# The primary selection must read $2 after the gesture named $1.
expect_primary() {
  local got
  got=$(xclip -o -selection primary 2>/dev/null | tr -d '\r')
  if [ "$got" = "$2" ]; then echo "$1: primary selection '$got'"; else echo "$1: primary selection '$got', wanted '$2'" >&2; fi
}
# Pixel columns of text in the input are not cells on shaped rows: the gestures aim at the
# plain line 2 and at the number of line 4, which the shaped text before it leaves in place.
python3 -c 'import sys; sys.stdout.write("\n".join(["[", "  \"e\u0301|\", \"a\u0308\u0304o\u0328\",",
  "  \"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\",",
  "  {\"name\": \"\u0633\u0644\u0627\u0645\", \"n\": -12.5e3, \"ar\": \"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\"},",
  "  \"\u0928\u092e\u0938\u094d\u0924\u0947\", \"\u099b\u09ac\u09bf\", \"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a\",",
  "  \"\U0001f468\u200d\U0001f469\u200d\U0001f467\u200d\U0001f466 \U0001f1eb\U0001f1f7\U0001f1ef\U0001f1f5 \U0001f44d\U0001f3fd 1\ufe0f\u20e3 \u2764\ufe0f\"", "]"]))' >"$out/scripts.json"
start_app "$app"
xclip -selection clipboard -i <"$out/scripts.json"
xdotool mousemove --window "$win" 16 40 click 1  # the paste button
sleep 0.5
xdotool key ctrl+Return
sleep 0.7
import -window root -crop 871x685+0+0 "$out/scripts-formatted.png"
xdotool mousemove --window "$win" 60 "$(row 3)" click --repeat 3 --delay 80 1
sleep 0.3
expect_primary "triple click" '  "שלום עולם",'
xdotool mousemove --window "$win" 240 "$(row 4)" click --repeat 2 --delay 80 1
sleep 0.3
expect_primary "double click on a number" '-12.5e3'
sleep 0.6
xdotool mousemove --window "$win" 36 "$(row 2)" click 1 key shift+End
sleep 0.3
expect_primary "shift+End" $'  "e\u0301|", "a\u0308\u0304o\u0328",'
xdotool mousemove --window "$win" 37 "$(row 1)" click 1 key Insert
sleep 0.3
import -window root -crop 300x60+0+50 "$out/overwrite-block-caret.png"
xdotool key Insert shift+F10
sleep 0.5
import -window root -crop 500x300+0+40 "$out/menu-from-shift-f10.png"
xdotool key Escape
# "name" of line 4 dragged to the end of line 1, then with ctrl held (a copy), then from the
# output into the input.
drag() {  # from x y to x y
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  for i in 1 2 3 4 5; do xdotool mousemove --window "$win" $(($1 + ($3 - $1) * i / 5)) $(($2 + ($4 - $2) * i / 5)); sleep 0.08; done
  sleep 0.2
  xdotool mousemove --window "$win" $(($3 + 1)) "$4"
  sleep 0.2
  xdotool mouseup 1
  sleep 0.4
}
input_text() {
  xdotool mousemove --window "$win" 300 200 click 1 key ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard | tr -d '\r'
}
sleep 0.6
xdotool mousemove --window "$win" 80 "$(row 4)" click --repeat 2 --delay 80 1
sleep 0.6
drag 78 "$(row 4)" 44 "$(row 1)"
import -window root -crop 500x140+0+50 "$out/drag-moved-word.png"
[ "$(input_text | head -c 5)" = "[name" ] && echo "drag and drop moved a word" || echo "drag and drop did not move the word" >&2
xdotool key ctrl+z
sleep 0.6
xdotool mousemove --window "$win" 80 "$(row 4)" click --repeat 2 --delay 80 1
sleep 0.6
xdotool keydown ctrl
drag 78 "$(row 4)" 44 "$(row 1)"
xdotool keyup ctrl
[ "$(input_text | grep -c name)" = 2 ] && echo "ctrl+drag copied a word" || echo "ctrl+drag did not copy the word" >&2
xdotool key ctrl+z ctrl+Return
sleep 0.8
xdotool mousemove --window "$win" 85 401 click --repeat 2 --delay 80 1  # "name" in the output
sleep 0.6
drag 84 401 44 "$(row 1)"
import -window root -crop 871x685+0+0 "$out/drag-between-editors.png"
[ "$(input_text | head -c 5)" = "[name" ] && echo "drag and drop between the editors" || echo "no drop between the editors" >&2
python3 -c "print('[\"' + 'word ' * 120 + '\"]', end='')" | xclip -selection clipboard -i
xdotool mousemove --window "$win" 16 40 click 1
sleep 0.4
xdotool mousemove --window "$win" 300 200 click 1 key ctrl+Home Down End
xdotool type '|'
sleep 0.3
import -window root -crop 871x200+0+50 "$out/word-wrap-and-end-of-row.png"
xdotool key ctrl+Tab
sleep 0.3
import -window root -crop 871x300+0+40 "$out/ctrl-tab-leaves.png"
stop_app

echo "screenshots in $out"
