#!/usr/bin/env bash
# Runs the desktop program under the display in DISPLAY (ctest starts a
# private Xvfb through with-xvfb.sh) and checks the "Capture" tool the way a
# user would: click it, look at capture.wmf and at the clipboard.
#
#   1. Two captures in a row: the second replaces the first (a new file, not
#      the old one rewritten), no temporary file is left, and the clipboard
#      offers the picture as EMF, SVG and PNG, its EMF being the second file.
#   2. In step-by-step mode a capture shows the state after the last step.
#   3. A capture where capture.wmf cannot be written (a directory has the
#      name): the program keeps running, the directory is untouched and the
#      clipboard keeps what it had.
#
# Usage: capture-gui-test.sh PATH_TO_TOKWORLD
set -euo pipefail

program=$1
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  "$@"
}

# Prints "x y" of the middle of the n-th word of the tool bar, counted from 1,
# in window coordinates. The tool bar has text-only tools, so its labels are
# the second band of dark text rows from the top, below the menu bar.
tool_position() {
  local window=$1 n=$2 shot="$work/shot.png"
  import -window "$window" "$shot"
  local width
  width=$(identify -format '%w' "$shot")
  # Dark pixels per row of the top 120 rows, as 0-255 row averages of a mask.
  local band
  band=$(convert "$shot" -crop "${width}x120+0+0" +repage -colorspace gray -threshold 50% -negate \
           -scale "1x120!" -depth 8 txt:- |
         awk -F'[,: ]+' 'NR > 1 { dark = ($0 ~ /gray\(0\)/) ? 0 : 1
                                  if (dark && !inside) { bands++; inside = 1; start = $2 }
                                  if (!dark && inside) { inside = 0; if (bands == 2) { print start, $2 - start; exit } } }')
  [ -n "$band" ] || return 1
  local top height
  read -r top height <<<"$band"
  convert "$shot" -crop "${width}x${height}+0+${top}" +repage -colorspace gray -threshold 50% -negate \
      -scale "${width}x1!" -depth 8 txt:- |
    awk -F'[,: ]+' -v n="$n" -v y=$((top + height / 2)) '
      NR > 1 { dark = ($0 ~ /gray\(0\)/) ? 0 : 1
               if (dark) { if (words == 0 || $1 - last > 12) { words++; first[words] = $1 } last = $1; end[words] = $1 } }
      END { if (words >= n) print int((first[n] + end[n]) / 2), y; else exit 1 }'
}

click_at() {  # click_at WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

clipboard_targets() {
  xclip -selection clipboard -t TARGETS -o 2>/dev/null || true
}

file_identity() {  # inode and modification time: a replaced file changes both
  stat -c '%i %y' "$1"
}

cd "$work"
"$program" &
pid=$!
window=""
wait_for 150 sh -c 'xdotool search --onlyvisible --name "^Tok World$" >/dev/null 2>&1'
window=$(xdotool search --onlyvisible --name '^Tok World$' | head -1)
# Let the first frames draw, so the tool bar is painted.
sleep 1
position=$(wait_for 50 tool_position "$window" 2) || { echo "FAILED: no Capture tool found" >&2; exit 1; }
read -r capture_x capture_y <<<"$position"

# 1. Two captures in a row.
click_at "$window" "$capture_x" "$capture_y"
check "the first capture writes capture.wmf" wait_for 100 test -s capture.wmf
first_identity=$(file_identity capture.wmf 2>/dev/null || echo none)
cp capture.wmf first.emf 2>/dev/null || true

sleep 1.2  # mtime granularity, and the simulation moves on meanwhile
click_at "$window" "$capture_x" "$capture_y"
check "the second capture replaces capture.wmf" \
  wait_for 100 sh -c "[ \"\$(stat -c '%i %y' capture.wmf)\" != '$first_identity' ]"
check "the file is an enhanced metafile" sh -c 'head -c 44 capture.wmf | tail -c 4 | grep -q " EMF"'
check "no temporary file is left" sh -c '[ "$(ls -A | grep -v -x -e capture.wmf -e first.emf -e shot.png)" = "" ]'

targets=$(clipboard_targets)
for format in image/png image/emf image/x-emf image/svg+xml; do
  check "the clipboard offers $format" grep -q -x "$format" <<<"$targets"
done
xclip -selection clipboard -t image/emf -o >clipboard.emf 2>/dev/null || true
check "the clipboard holds the second picture" cmp -s clipboard.emf capture.wmf
xclip -selection clipboard -t image/png -o >clipboard.png 2>/dev/null || true
check "the clipboard PNG is an image of the drawn extent plus 10 pixels" \
  sh -c 'size=$(identify -format "%wx%h" clipboard.png) && w=${size%x*} && h=${size#*x} &&
         [ "$w" -gt 100 ] && [ "$w" -le 610 ] && [ "$h" -gt 100 ] && [ "$h" -le 410 ]'
xclip -selection clipboard -t image/svg+xml -o >clipboard.svg 2>/dev/null || true
check "the clipboard SVG is a drawing" grep -q "<svg" clipboard.svg

# 2. Step by step (the space key switches to it): captures between steps are
#    identical, and a capture after some steps shows them.
xdotool windowfocus --sync "$window"
xdotool key space
sleep 0.5  # the frame being drawn when the mode changed may still finish its steps
step_position=$(tool_position "$window" 1)
read -r step_x step_y <<<"$step_position"
capture_into() {  # capture_into COPY: captures and copies the new file
  local previous
  previous=$(file_identity capture.wmf)
  click_at "$window" "$capture_x" "$capture_y"
  wait_for 100 sh -c "[ \"\$(stat -c '%i %y' capture.wmf)\" != '$previous' ]" && cp capture.wmf "$1"
}
sleep 1.2
capture_into still1.emf
sleep 1.2
capture_into still2.emf
check "two captures without a step between are identical" cmp -s still1.emf still2.emf
for _ in $(seq 20); do click_at "$window" "$step_x" "$step_y"; sleep 0.05; done
sleep 1.2
capture_into stepped.emf
check "a capture after steps shows them" sh -c '! cmp -s still2.emf stepped.emf'
rm -f still1.emf still2.emf stepped.emf

# 3. A capture that cannot be written. Another client owns the clipboard
#    first, so a capture that touched it would show.
rm -f capture.wmf
mkdir capture.wmf
echo "kept" >capture.wmf/inside
printf 'clipboard before' | xclip -selection clipboard -i
wait_for 50 sh -c '[ "$(xclip -selection clipboard -o 2>/dev/null)" = "clipboard before" ]'
before=$(ls -A)
click_at "$window" "$capture_x" "$capture_y"
sleep 2
check "the program keeps running" kill -0 "$pid"
check "the directory named capture.wmf is untouched" \
  sh -c '[ -d capture.wmf ] && [ "$(cat capture.wmf/inside)" = kept ] && [ "$(ls -A capture.wmf)" = inside ]'
check "nothing is left beside it" sh -c "[ \"\$(ls -A)\" = \"$before\" ]"
check "the clipboard is unchanged" sh -c '[ "$(xclip -selection clipboard -o 2>/dev/null)" = "clipboard before" ]'
check "the clipboard offers no picture" sh -c '! xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/'

# The program still works: a capture succeeds once the name is free again.
rm -rf capture.wmf
click_at "$window" "$capture_x" "$capture_y"
check "a later capture succeeds" wait_for 100 test -s capture.wmf

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
