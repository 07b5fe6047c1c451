#!/usr/bin/env bash
# Starts the program on the sample data on a virtual display under a real window manager, and
# checks with the pointer and the keys (xdotool) what the tests' offscreen platform cannot
# show: that the program's input box and message box each answer one click on OK, Enter and
# Esc; that a hint window comes without decoration and goes when the pointer moves on; and that
# the main window tells the window manager its minimum size, which the manager then keeps.
# Prints what it found, one line a check; exits 1 when a check failed. Not part of ./test.sh.
#
# The program's controls are drawn by the program, not by the window system, so the pointer is
# aimed at them by their places in the layout at 96 dots per inch (named where they are used).
# A place that no longer holds the control shows as a dialog that did not open.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-2}" --target silvanta3 make_sample_terrain make_sample_water \
  make_sample_species make_sample_inventory make_sample_project >/dev/null

# the sample data as ./run.sh makes it, in build/sample
mkdir -p build/sample
[ -f build/sample/GBterrain.terDb ] || ./build/make_sample_terrain build/sample/GBterrain.terDb
[ -f build/sample/GBwater.db ] || ./build/make_sample_water build/sample/GBwater.db build/sample/GBterrain.terDb
[ -f build/species.db ] || ./build/make_sample_species build/species.db
[ -f build/sample/inventory/nfi.shp ] || ./build/make_sample_inventory build/sample/inventory
[ -f build/sample/sample.silvantadb ] || ./build/make_sample_project build/sample/sample.silvantadb build/species.db

# the program's folders in a folder of this run's own, so that neither the user's nor
# ./run.sh's working copy is touched; removed at the end with everything this run started
work="$(mktemp -d)"
pids=()
cleanup() {
  local p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p="${pids[i]}"
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data" HOME="$work/home"
common="$XDG_DATA_HOME/Tarnwick/common data"
config="$XDG_DATA_HOME/Tarnwick/$(id -un)/Silvanta 3"
mkdir -p "$common" "$config" "$HOME"
cp build/sample/GBwater.db "$common/GBwater.db"
printf 'terrain=%s\r\nforest=%s\r\ntracks=%s\r\n' "$here/build/sample/GBterrain.terDb" \
  "$here/build/sample/inventory/nfi.shp" "$here/build/sample/inventory/nf_roads.shp" > "$config/paths.txt"
cp build/sample/sample.silvantadb "$config/current.silvantadb"
workingCopy="$config/current.silvantadb"

# a display of its own, the window manager, then the program
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
./build/silvanta3 >"$work/program.log" 2>&1 &
pids+=($!)

passed=0
failed=0
check() {   # check NAME OK(0/1) WHAT-WAS-SEEN
  if [ "$2" = 0 ]; then
    passed=$((passed + 1))
    printf 'ok     %s: %s\n' "$1" "$3"
  else
    failed=$((failed + 1))
    printf 'FAULT  %s: %s\n' "$1" "$3"
  fi
}
visible() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# the program's visible top-level windows other than the main one
others() {
  local w
  for w in $(xdotool search --onlyvisible --class silvanta3 2>/dev/null); do
    [ "$w" != "$main" ] && echo "$w"
  done
  return 0
}
# the modal window the program shows, waited for up to 5 s
modal() {
  local w
  for _ in $(seq 50); do
    for w in $(others); do
      xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
gone() {   # gone WINDOW: whether it is unmapped within 2 s
  for _ in $(seq 20); do visible "$1" || return 0; sleep 0.1; done
  return 1
}
geometry() {   # geometry WINDOW: sets X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1")"
}
decoration() {   # what the window manager was told and did about a window's frame
  local w="$1" over motif frame type
  over=$(xwininfo -id "$w" -all 2>/dev/null | sed -n 's/^ *Override Redirect State: *//p')
  type=$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //')
  motif=$(xprop -id "$w" _MOTIF_WM_HINTS 2>/dev/null | sed 's/.*= //')
  frame=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed 's/.*= //')
  echo "override-redirect ${over:-?}; type $type; motif hints $motif; frame $frame"
}
undecorated() {   # override-redirect, or decorations off in the motif hints and no frame drawn
  local w="$1"
  xwininfo -id "$w" -all 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  xprop -id "$w" _MOTIF_WM_HINTS 2>/dev/null | grep -Eq '= 0x[0-9a-f]*[2367abef], 0x[0-9a-f]+, 0x0,' || return 1
  xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | grep -Eq 'not found|= 0, 0, 0, 0'
}
range() {   # the range for views the project holds, read from the working copy on its own
  sqlite3 "file:$workingCopy?mode=ro" "SELECT value FROM settings WHERE \"group\" = 'view' AND key = 'range'" 2>/dev/null
}
clear_and_type() {
  xdotool key --clearmodifiers End
  for _ in $(seq 12); do xdotool key --clearmodifiers BackSpace; done
  xdotool type --delay 30 "$1"
}

main=""
for _ in $(seq 600); do
  main=$(xdotool search --onlyvisible --name '^Silvanta 3' 2>/dev/null | head -n1 || true)
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || { echo "the main window did not open"; cat "$work/program.log"; exit 1; }
# the layout below is that of a 1280 x 720 window; the Map tab needs a few seconds to be made
xdotool windowmove "$main" 100 100 windowsize "$main" 1280 720
sleep 5
echo "window manager: openbox; display $DISPLAY; main window $main ($(xdotool getwindowname "$main"))"

# --- the main window's minimum size, and whether the window manager keeps it
hints=$(xprop -id "$main" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: *//p')
check "main window minimum size hint" "$([ "$hints" = "720 by 580" ]; echo $?)" "${hints:-none}"
check "main window decoration" "$(undecorated "$main"; echo $?)" "$(decoration "$main")"
xdotool windowsize "$main" 600 400
sleep 1
geometry "$main"
check "main window asked for 600 x 400" "$([ "$WIDTH" -ge 720 ] && [ "$HEIGHT" -ge 580 ]; echo $?)" "${WIDTH} x ${HEIGHT}"
xdotool windowsize "$main" 1280 720
sleep 2
geometry "$main"
mainX=$X mainY=$Y mainW=$WIDTH

# --- the hint of the caption's help button: the caption is 22 high, the help button the
# fourth box from the right, each 22 wide
helpX=$((mainW - 77)) helpY=11
xdotool mousemove --window "$main" 600 400
sleep 0.5
xdotool mousemove --window "$main" "$helpX" "$helpY"
hint=""
for _ in $(seq 30); do
  for w in $(others); do hint=$w; done
  [ -n "$hint" ] && break
  sleep 0.1
done
if [ -z "$hint" ]; then
  check "hint window of the help button" 1 "no hint window appeared"
else
  check "hint window of the help button" "$(undecorated "$hint"; echo $?)" "$(decoration "$hint")"
  # the pointer moves on over the map, a control of its own inside the window
  xdotool mousemove --window "$main" 800 400
  sleep 0.2
  xdotool mousemove --window "$main" 810 410
  check "hint window after the pointer moved onto the map" "$(gone "$hint"; echo $?)" \
    "$(visible "$hint" && echo "still shown" || echo "gone")"
fi

# --- the message box "The user manual ... is not installed.", from the help button; its OK
# box lies 4 from the right and bottom edges, 18 high
for how in click Return Escape; do
  xdotool mousemove --window "$main" 600 400
  sleep 0.3
  xdotool mousemove --window "$main" "$helpX" "$helpY" click 1
  if ! box=$(modal); then
    check "message box, answered by $how" 1 "the message box did not open"
    continue
  fi
  geometry "$box"
  sleep 0.3
  focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
  case "$how" in
    click) xdotool mousemove $((X + WIDTH - 10)) $((Y + HEIGHT - 13)) click 1 ;;
    *) xdotool key --clearmodifiers "$how" ;;
  esac
  check "message box, answered by $how" "$(gone "$box"; echo $?)" \
    "$(visible "$box" && echo "still open" || echo "closed") (the keyboard focus was on $([ "$focus" = "$box" ] && echo "the box" || echo "window $focus"))"
  visible "$box" && xdotool key --clearmodifiers Escape && gone "$box" || true
done

# --- the input box of "range for Panorama views": the side bar's fifth header "VIEWPOINT"
# (headers 16 high from 92 down) opens the panel whose first line asks for the range. The box
# puts OK 4 from its right edge, 24 above its bottom edge, 20 high.
xdotool mousemove --window "$main" 60 400
sleep 0.3   # the compartment panel over the side bar goes when the pointer passes over it
xdotool mousemove --window "$main" 60 164 click 1
sleep 1
before=$(range)
declare -A typed=([click]=5000 [Return]=6000 [Escape]=7000)
expect=$before
for how in click Return Escape; do
  xdotool mousemove --window "$main" 230 180 click 1
  if ! box=$(modal); then
    check "input box, answered by $how" 1 "the input box did not open"
    continue
  fi
  geometry "$box"
  sleep 0.3
  clear_and_type "${typed[$how]}"
  case "$how" in
    click) xdotool mousemove $((X + WIDTH - 12)) $((Y + HEIGHT - 14)) click 1 ;;
    *) xdotool key --clearmodifiers "$how" ;;
  esac
  closed=1
  gone "$box" && closed=0
  sleep 0.5
  [ "$how" = Escape ] || expect=${typed[$how]}.000000
  now=$(range)
  check "input box, answered by $how" "$([ $closed = 0 ] && [ "$now" = "$expect" ]; echo $?)" \
    "$([ $closed = 0 ] && echo closed || echo "still open"); typed ${typed[$how]}, the project's range ${before:-unset} -> ${now:-unset}"
  visible "$box" && xdotool key --clearmodifiers Escape && gone "$box" || true
  before=$now
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
