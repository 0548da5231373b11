#!/usr/bin/env bash
# The demo as a newcomer meets it, on a virtual display of its own (Xvfb, no window
# manager), and a check that a whiteboard document reaches the other member:
# scripts/run.sh opens its desktop login dialog, where alice types her name and password
# (xdotool), picks room 2 ("Free room", where every member may open documents; in room 1
# only the presenter may) and takes it with Enter; bob joins with scripts/demo-client.sh;
# alice uploads a two-page text document with "Upload" (the office suite converts it),
# waits until the pages are on the file server and opens the document from "Documents"
# for everybody; bob refreshes his documents list and opens it there too, which shows the
# board in his main display. The check passes when bob's whiteboard has fetched both pages
# and his documents list holds the document (his client's log), and both boards show the
# first page (the page's red banner, counted in a screenshot of each half of the screen). Screenshots of
# the whole screen (xwd, then PNG) land in <run folder>/../demo/xvfb/ (xvfb-zh/ for
# Chinese); look at them. The demo is stopped at the end. It takes minutes, so it is not
# part of scripts/test.sh.
#   scripts/demo-xvfb.sh [en|zh]                          the demo build (run.sh builds it)
#   QV_DEMO_BIN=build-test/bin scripts/demo-xvfb.sh       a run folder built already
# zh runs both clients in Simplified Chinese (the run folder's language setting is put back
# afterwards). QV_DEMO_WAIT: seconds the upload may take, 300 by default.
#   scripts/demo-xvfb.sh [en|zh] windows                  where the windows open instead: on a
# 1600 x 900 display alice and bob in room 1 and the recording player, each window's title
# and menu bars uncovered by the windows opened after it (screenshots in xvfb-windows[-zh]/).
# Exit status 0 when bob sees the document, 1 when he does not (the reason is printed),
# 77 when Xvfb, xdotool, xwd or netpbm is missing (scripts/setup-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng pngtopnm pamcut ppmhist; do
  command -v "$tool" > /dev/null || { echo "demo-xvfb: $tool is missing; skipped" >&2; exit 77; }
done
lang=${1:-en}
case "$lang" in
  en) language=English suffix="" ;;
  zh) language="Simplified Chinese" suffix=-zh ;;
  *) echo "usage: scripts/demo-xvfb.sh [en|zh]" >&2; exit 2 ;;
esac
mode=${2:-document}
screen=1920x1080
if [ "$mode" = windows ]; then
  screen=1600x900
  suffix=-windows$suffix
fi
wait_upload=${QV_DEMO_WAIT:-300}
run=${QV_DEMO_BIN:-build/bin}
out=$(dirname "$run")/demo/xvfb$suffix
rm -rf "$out"
mkdir -p "$out"
# Both clients write their log lines to standard error as well, into the logs below.
export QV_TRACE_STDERR=1
alice_log=$out/run.log
bob_log=$out/bob.log

pids=()
xvfb=""
# The language setting as found: unset stays unset, so a later first start follows the locale.
saved_language="" language_was_set=0 set_language=0
settings=$run/Vemoloni.ini
# set_ini, get_ini, unset_ini
source scripts/ini-helpers.sh
cleanup() {
  trap - EXIT INT TERM
  # run.sh stops its servers and its client on TERM; bob's client ends with the display.
  [ ${#pids[@]} -gt 0 ] && kill -TERM "${pids[@]}" 2> /dev/null || true
  sleep 2
  [ -n "$xvfb" ] && kill -TERM "$xvfb" 2> /dev/null || true
  wait 2> /dev/null || true
  if [ "$set_language" = 1 ]; then
    if [ "$language_was_set" = 1 ]; then
      set_ini "$settings" Language Language "$saved_language"
    else
      unset_ini "$settings" Language Language
    fi
  fi
  return 0
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

# Where the tool bar's Upload and the Documents tabs are (the same in both languages; alice's
# window fills the left half of the screen, bob's the right).
upload_at="414 59" documents_at="150 97" bob_documents_at="1110 97"
if [ -f "$settings" ] && saved_language=$(get_ini "$settings" Language Language); then
  language_was_set=1
fi
if [ -f "$run/Quvelan" ]; then
  [ -f "$settings" ] || : > "$settings"
  set_language=1
  set_ini "$settings" Language Language "$language"
fi

Xvfb -screen 0 "${screen}x24" -nolisten tcp -displayfd 5 5> "$out/display" 2> "$out/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || { echo "demo-xvfb: Xvfb did not come up (see $out/xvfb.log)" >&2; exit 1; }
export DISPLAY=:$(cat "$out/display")
echo "== Virtual display $DISPLAY ($screen), language $language"

shot() {
  xwd -root -silent | xwdtopnm 2> /dev/null | pnmtopng > "$out/$1.png"
  echo "   screenshot $out/$1.png"
}
fail() {
  shot 99-failed
  echo "demo-xvfb: FAILED: $*" >&2
  echo "   logs: $alice_log (alice, the servers), $bob_log (bob); screenshots in $out" >&2
  exit 1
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
# wait_line FILE TEXT SECONDS [-E]: whether a line of FILE holds TEXT (fixed, or with -E an
# extended regular expression) within that time.
wait_line() {
  local i
  for ((i = 0; i < $3 * 2; ++i)); do
    grep -aq "${4:--F}" -- "$2" "$1" 2> /dev/null && return 0
    sleep 0.5
  done
  return 1
}
# red_pixels PNG X WIDTH: the banner-red pixels of a screenshot in that column range, below
# the tool bars and above the chat (the page's banner is red; nothing else there is).
red_pixels() {
  pngtopnm "$1" | pamcut -left "$2" -top 80 -width "$3" -height 700 | ppmhist -noheader \
    | awk '$1 >= 150 && $2 <= 90 && $3 <= 90 { n += $5 } END { print n + 0 }'
}

echo "== scripts/run.sh on the virtual display"
bash scripts/run.sh > "$alice_log" 2>&1 &
pids+=($!)
title='Quvelan'
window_of "$title" > /dev/null || fail "no login dialog"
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
wait_line "$alice_log" "CQuvelanApp::Login 2" 60 || fail "the login did not reach the room list"
sleep 2
# The room list: room 1 is selected; a click on the second row picks "Free room", and Enter
# is Next. The windows check stays in room 1, whose chair has the most menus.
room=1
if [ "$mode" != windows ]; then
  click_in "$title" 100 127
  room=2
fi
shot 03-room-list
xdotool key Return
wait_line "$alice_log" "CQuvelanApp::Login 5" 60 || fail "Enter in the room list did not enter the room"
wait_line "$alice_log" "pCmdMgr->Connect(" 60 || fail "alice's whiteboard did not connect"
sleep 5
shot 04-alice-in-room

echo "== scripts/demo-client.sh bob $room"
echo bob | bash scripts/demo-client.sh bob "$room" > "$bob_log" 2>&1 &
pids+=($!)
wait_line "$bob_log" "pCmdMgr->Connect(" 90 || fail "bob's client did not reach the room's whiteboard"
sleep 5
shot 05-alice-and-bob

if [ "$mode" = windows ]; then
  echo "== The recording player, as alice's Requests menu starts it (with her environment)"
  QV_WINDOW_PLACE=0 "$run/QPlayer" > "$out/player.log" 2>&1 &
  pids+=($!)
  player=$!
  for _ in $(seq 1 100); do xdotool search --onlyvisible --pid "$player" > /dev/null 2>&1 && break; sleep 0.2; done
  sleep 3
  shot 06-clients-and-player
  # Every visible top-level window, in the order they opened: alice, bob, the player. None
  # may cover the top 56 pixels (a title bar and the 26-pixel menu bar) of an earlier one.
  geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ { printf "%s ", $2 }'; }
  rows=()
  for id in $(xdotool search --onlyvisible --class Quvelan) $(xdotool search --onlyvisible --pid "$player"); do
    g=$(geometry "$id")
    set -- $g
    [ "$3" -ge 500 ] && rows+=("$g")
  done
  printf '   window at x y, width x height: %s\n' "${rows[@]}"
  [ ${#rows[@]} -ge 3 ] || fail "not three windows (alice, bob, the player): ${#rows[*]}"
  sorted=$(printf '%s\n' "${rows[@]}" | sort -n -k2 -k1)
  covered=$(echo "$sorted" | awk '{ x[NR] = $1; y[NR] = $2; w[NR] = $3; h[NR] = $4 }
    END { for (j = 2; j <= NR; ++j) for (i = 1; i < j; ++i)
            if (x[j] < x[i] + w[i] && x[i] < x[j] + w[j] && y[j] < y[i] + 56 && y[i] < y[j] + h[j])
              print "window " j " covers the menus of window " i }')
  [ -z "$covered" ] || fail "$covered"
  echo "== Passed: no window covers the title and menu bars of a window opened before it"
  exit 0
fi
[ "$(red_pixels "$out/05-alice-and-bob.png" 960 960)" -lt 50 ] || fail "bob's half is red before any document: the check cannot tell"

echo "== alice uploads a document"
doc=$out/Agenda.rtf
# Page one carries a red banner that the check looks for on bob's board.
printf '%s\n' '{\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red204\green0\blue0;\red255\green255\blue255;}' \
  '\f0\fs48 Agenda of the demo\par\fs28 First the whiteboard, then the floor.\par' \
  '\fs96\b\cf2\highlight1 QUVELAN\par\page\b0\cf0\highlight0\fs48 Page two\par}' > "$doc"
# shellcheck disable=SC2086
xdotool mousemove $upload_at click 1
dialog=""
for _ in $(seq 1 100); do
  dialog=$(xdotool search --onlyvisible --name 'Open File|打开文件' 2> /dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "no file dialog after a click on Upload"
sleep 1
xdotool mousemove --window "$dialog" 20 20
xdotool type --delay 20 "$(cd "$(dirname "$doc")" && pwd)/Agenda.rtf"
xdotool key Return
sleep 3
shot 06-uploading
# The office suite converts it (its first start takes tens of seconds on a busy machine),
# then the pages go up to the file server and alice's documents list holds the document.
started=$SECONDS
if ! wait_line "$alice_log" 'OnFileSendResult\(\) success=[1-9]' "$wait_upload" -E; then
  if grep -aq "CDocConverter: .* ended [^0]" "$alice_log"; then
    fail "the conversion failed: $(grep -a "CDocConverter: " "$alice_log" | tail -n 1)"
  elif grep -aq "the file server cannot be reached" "$alice_log"; then
    fail "the pages could not go up: the file server cannot be reached"
  elif ! grep -aq "CDocConverter: " "$alice_log"; then
    fail "the conversion did not end within $wait_upload s"
  fi
  fail "the pages did not go up within $wait_upload s"
fi
grep -aqF 'Document "agenda" listed' "$alice_log" || fail "the document is not in alice's documents list"
echo "   uploaded after $((SECONDS - started)) s: $(grep -a "CDocConverter: " "$alice_log" | tail -n 1)"
xdotool mousemove 1 1
# shellcheck disable=SC2086
xdotool mousemove $documents_at click 1
sleep 2
shot 07-documents
# A double click on the document opens it on the board of every member: bob's whiteboard
# fetches the pages from the file server and shows the first.
xdotool mousemove 130 152 click --repeat 2 --delay 100 1
wait_line "$bob_log" 'OnFileRecvResult() success=2' 120 || fail "bob's whiteboard did not fetch the two pages"
# Bob's documents list learns of the upload when it is refreshed (its menu, on the empty
# part of the list, offers only Refresh); a double click on the document there shows
# the board, at the document, in his main display.
# shellcheck disable=SC2086
xdotool mousemove $bob_documents_at click 1
sleep 2
xdotool mousemove 1060 500 click 3
sleep 1
xdotool key Down Return
wait_line "$bob_log" 'Document "agenda" listed' 60 || fail "bob's documents list does not hold the document after Refresh"
sleep 1
xdotool mousemove 1090 152 click --repeat 2 --delay 100 1
seen=0
for _ in $(seq 1 30); do
  sleep 2
  shot 08-board-for-both > /dev/null
  bob_red=$(red_pixels "$out/08-board-for-both.png" 960 960)
  alice_red=$(red_pixels "$out/08-board-for-both.png" 0 960)
  if [ "$bob_red" -ge 500 ] && [ "$alice_red" -ge 500 ]; then
    seen=1
    break
  fi
done
echo "   screenshot $out/08-board-for-both.png"
[ "$seen" = 1 ] || fail "the document's page is not on both boards (red pixels of its banner: alice $alice_red, bob $bob_red)"
echo "== Passed: bob's whiteboard fetched both pages of the document alice uploaded and opened;"
echo "   his documents list holds it and his board shows it (red pixels of the page's banner:"
echo "   alice $alice_red, bob $bob_red)"
echo "   screenshots in $out, logs $alice_log and $bob_log"
