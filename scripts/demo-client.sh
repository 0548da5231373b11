#!/usr/bin/env bash
# Another client of the running demo (started by scripts/run.sh), for a second member:
#   scripts/demo-client.sh <user> [room]        e.g. scripts/demo-client.sh bob
#   scripts/demo-client.sh '<meeting link>'     the link scripts/run.sh prints, through the
#                                               link handler QVLink (it asks for the password)
# The password is read from the terminal, or as one line from standard input. The client
# uses the demo's sound setup (build/demo/sound.env) and opens beside the clients already
# running (the second in the right half of the screen, lower than the first where the two
# overlap, so the first one's menus stay uncovered; a third in the middle, lower again);
# without a display it runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
user=${1:?usage: scripts/demo-client.sh <user> [room] | <meeting link>}
room=${2:-1}
# QV_DEMO_BIN: the run folder scripts/run.sh was given.
run=${QV_DEMO_BIN:-build/bin}
[ -x "$run/Quvelan" ] || { echo "$run/Quvelan is missing: start scripts/run.sh first" >&2; exit 1; }
run=$(cd "$run" && pwd)
# The place on the screen: the number of this demo's clients already running (the first is 0).
place=$(pgrep -c -f -- "^$run/Quvelan( |\$)" || true)
place=$(( ${place:-0} < 1 ? 1 : (${place:-0} > 9 ? 9 : ${place:-0}) ))
if [ -f "$(dirname "$run")/demo/sound.env" ]; then
  # shellcheck disable=SC1091
  . "$(dirname "$run")/demo/sound.env"
fi
# One client runs per user session, so this one gets a runtime folder of its own; what the
# desktop keeps in the usual one (its sound server, a Wayland display) is named in full.
if [ -z "${PULSE_SERVER:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
fi
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ]; then
  export WAYLAND_DISPLAY=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY
fi
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime QV_WINDOW_PLACE=$place
case "$user" in
  quvelan://*)
    # The handler starts the client and ends; this client's runtime folder stays while it runs.
    trap - EXIT
    exec "$run/QVLink" "$user" ;;
esac
if [ -t 0 ]; then
  read -rsp "Password of $user: " password
  echo
else
  read -r password || true
fi
printf '%s\n' "$password" | "$run/Quvelan" 127.0.0.1 "$user" - "$room" 0
