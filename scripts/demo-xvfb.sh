#!/usr/bin/env bash
# The demo as a newcomer meets it, on a virtual display of its own (Xvfb, no window
# manager): scripts/run.sh opens its desktop login dialog, where alice types her name and
# password (xdotool) and takes room 1; bob joins with scripts/demo-client.sh; alice uploads
# a two-page text document with "Upload" and opens it from "Documents". Screenshots
# of the whole screen (xwd, then PNG) land in <run folder>/../demo/xvfb/; look at them.
# The demo is stopped at the end.
#   scripts/demo-xvfb.sh                                  the demo build (run.sh builds it)
#   QV_DEMO_BIN=build-test/bin scripts/demo-xvfb.sh       a run folder built already
# Exit status 77 when Xvfb, xdotool, xwd or netpbm is missing (scripts/setup-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" > /dev/null || { echo "demo-xvfb: $tool is missing; skipped" >&2; exit 77; }
done
run=${QV_DEMO_BIN:-build/bin}
out=$(dirname "$run")/demo/xvfb
rm -rf "$out"
mkdir -p "$out"

pids=()
xvfb=""
cleanup() {
  trap - EXIT INT TERM
  # run.sh stops its servers and its client on TERM; bob's client ends with the display.
  [ ${#pids[@]} -gt 0 ] && kill -TERM "${pids[@]}" 2> /dev/null || true
  sleep 2
  [ -n "$xvfb" ] && kill -TERM "$xvfb" 2> /dev/null || true
  wait 2> /dev/null || true
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

Xvfb -screen 0 1920x1080x24 -nolisten tcp -displayfd 5 5> "$out/display" 2> "$out/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || { echo "demo-xvfb: Xvfb did not come up (see $out/xvfb.log)" >&2; exit 1; }
export DISPLAY=:$(cat "$out/display")
echo "== Virtual display $DISPLAY (1920 x 1080)"

shot() {
  xwd -root -silent | xwdtopnm 2> /dev/null | pnmtopng > "$out/$1.png"
  echo "   screenshot $out/$1.png"
}
# The first visible window of a program whose class (WM_CLASS) matches, within 60 seconds.
window_of() {
  local id
  for _ in $(seq 1 600); do
    id=$(xdotool search --onlyvisible --class "$1" 2> /dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# Clicks at (x, y) inside the visible window whose class matches.
click_in() {
  local id
  id=$(window_of "$1") || { echo "demo-xvfb: no window \"$1\" to click in" >&2; return 1; }
  xdotool mousemove --window "$id" "$2" "$3" click 1
  sleep 0.3
}

echo "== scripts/run.sh on the virtual display"
bash scripts/run.sh > "$out/run.log" 2>&1 &
pids+=($!)
title='Quvelan'
window_of "$title" > /dev/null || { echo "demo-xvfb: no login dialog (see $out/run.log)" >&2; exit 1; }
sleep 1
shot 01-login
# The login dialog: server (filled in), user at (126, 124), password at (126, 157), Next at (170, 196).
# A later start remembers the last user: each field is emptied first.
click_in "$title" 200 131
xdotool key ctrl+a BackSpace type --delay 50 alice
click_in "$title" 200 164
xdotool key ctrl+a BackSpace type --delay 50 alice
shot 02-login-typed
click_in "$title" 197 207
sleep 3
shot 03-room-list
# The room list: room 1 is selected; Next at (210, 190).
click_in "$title" 237 201
sleep 10
shot 04-alice-in-room

echo "== scripts/demo-client.sh bob"
echo bob | bash scripts/demo-client.sh bob > "$out/bob.log" 2>&1 &
pids+=($!)
sleep 15
shot 05-alice-and-bob
echo "== alice uploads a document"
doc=$out/Agenda.rtf
printf '%s\n' '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs48 Agenda of the demo\par\fs28 First the whiteboard, then the floor.\page\fs48 Page two\par}' > "$doc"
# "Upload" in alice's tool bar (her window fills the left half).
xdotool mousemove 414 59 click 1
dialog=""
for _ in $(seq 1 100); do
  dialog=$(xdotool search --onlyvisible --name 'Open File' 2> /dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || { shot 06-no-file-dialog; echo "demo-xvfb: no file dialog" >&2; exit 1; }
sleep 1
xdotool mousemove --window "$dialog" 20 20
xdotool type --delay 20 "$(cd "$(dirname "$doc")" && pwd)/Agenda.rtf"
xdotool key Return
sleep 2
shot 06-uploading
# The office suite converts it (a minute or more on a busy machine), then the pages go up;
# "Documents" lists it below the folder, and a double click opens it for everybody.
sleep 150
xdotool mousemove 150 97 click 1
sleep 2
shot 07-documents
xdotool mousemove 130 152 click --repeat 2 --delay 100 1
sleep 20
shot 08-board-for-both
echo "== Done: screenshots in $out, logs $out/run.log and $out/bob.log"
