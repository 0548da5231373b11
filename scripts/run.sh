#!/usr/bin/env bash
# Sets up and builds the suite, starts the reference servers on loopback with the demo
# room configuration, and starts the conference client in the demo room.
# On a desktop the client opens its login dialog; without a display it runs offscreen,
# logged in from the command line as "alice". The servers stay up when the client ends,
# for other clients (scripts/demo-client.sh), until the script itself is stopped.
# SIGINT or SIGTERM to this script (not only Ctrl-C in its terminal) ends the client and
# the servers it started.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

# Only what the demo runs: the client and the programs it starts, the reference servers, and the
# data files beside them. QV_DEMO_BIN names a run folder built already (the test build's
# build-test/bin, say): the demo then runs from it and builds nothing.
if [ -n "${QV_DEMO_BIN:-}" ]; then
  run=$(cd "$QV_DEMO_BIN" && pwd)
else
  bash scripts/build.sh Quvelan QPlayer Roomhop QVUpgrade QVLink QuvlF QuvlWBMT qvconfserver qvavserver qvfileserver qvwbserver qvscreenserver qvstreamserver \
    qvconfserver_demo qv_upgrade_demo qv_skins qv_language qv_default_ini
  run=$top/build/bin
fi
demo=$(dirname "$run")/demo
mkdir -p "$demo"

# Every program runs in the background and the script waits for it: bash runs a trap only
# between commands, so a program in the foreground would hold a signal back until it ended.
pids=()
cleanup() {
  trap - EXIT INT TERM
  [ ${#pids[@]} -gt 0 ] || return 0
  echo "== Stopping the demo"
  kill -TERM "${pids[@]}" 2>/dev/null || true
  # A program that has not ended a second later is killed, so the demo is gone within 2 s (the
  # reference servers keep nothing worth a longer wait; a sanitizer build's check their leaks).
  ( sleep 1; kill -KILL "${pids[@]}" 2>/dev/null ) &
  local killer=$!
  wait "${pids[@]}" 2>/dev/null || true
  kill "$killer" 2>/dev/null || true
  pids=()
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

# set_ini and wait_port
source "$top/scripts/ini-helpers.sh"

# Each server's log is emptied here, before the server starts: the port is read from it, and
# the previous run's port must not be taken for this one's.
for server in qvavserver qvfileserver qvwbserver qvscreenserver qvstreamserver qvconfserver; do
  : > "$demo/$server.log"
done

echo "== Starting the reference audio/video server"
"$run/qvavserver" --address 127.0.0.1 --port 0 --password 1001 > "$demo/qvavserver.log" 2>&1 &
pids+=($!)
av_port=$(wait_port "$demo/qvavserver.log" "127.0.0.1 port ")
echo "   audio/video server on 127.0.0.1:$av_port (log $demo/qvavserver.log)"

echo "== Starting the reference file server (whiteboard documents, and the signed demo installer)"
"$run/qvfileserver" 0 900 9009 5155C8A0-7E0B-4C41-9D0E-3A4B5C6D7E8F "$run/servers/upgrade/UpgradeNew" \
  "$run/servers/upgrade/UpgradeNew.sig" > "$demo/qvfileserver.log" 2>&1 &
pids+=($!)
file_port=$(wait_port "$demo/qvfileserver.log" "listening on 127.0.0.1:")
echo "   file server on 127.0.0.1:$file_port (log $demo/qvfileserver.log)"

echo "== Starting the reference whiteboard server"
# It sends the clients to the demo's file server for the pages of every document.
"$run/qvwbserver" 0 "127.0.0.1:$file_port:1;" > "$demo/qvwbserver.log" 2>&1 &
pids+=($!)
wb_port=$(wait_port "$demo/qvwbserver.log" "listening on 127.0.0.1:")
echo "   whiteboard server on 127.0.0.1:$wb_port (log $demo/qvwbserver.log)"

echo "== Starting the reference screen server (broadcast, and remote assistance two ports above)"
"$run/qvscreenserver" 0 1003 > "$demo/qvscreenserver.log" 2>&1 &
pids+=($!)
screen_port=$(wait_port "$demo/qvscreenserver.log" "listening on 127.0.0.1:")
echo "   screen server on 127.0.0.1:$screen_port (log $demo/qvscreenserver.log)"

echo "== Starting the reference media-stream server (shared media files)"
"$run/qvstreamserver" 0 1004 > "$demo/qvstreamserver.log" 2>&1 &
pids+=($!)
stream_port=$(wait_port "$demo/qvstreamserver.log" "listening on 127.0.0.1:")
echo "   media-stream server on 127.0.0.1:$stream_port (log $demo/qvstreamserver.log)"

echo "== Starting the reference conference server"
cp "$run/servers/conference.ini" "$demo/conference.ini"
set_ini "$demo/conference.ini" av port "$av_port"
set_ini "$demo/conference.ini" file port "$file_port"
set_ini "$demo/conference.ini" update port "$file_port"
set_ini "$demo/conference.ini" whiteboard port "$wb_port"
set_ini "$demo/conference.ini" screen port "$screen_port"
set_ini "$demo/conference.ini" media port "$stream_port"
if [ "${QV_DEMO_UPGRADE:-0}" = 1 ]; then
  set_ini "$demo/conference.ini" server version 2.0.0.0
  set_ini "$demo/conference.ini" update offered 1
fi
"$run/qvconfserver" 0 "$demo/conference.ini" > "$demo/qvconfserver.log" 2>&1 &
pids+=($!)
conf_port=$(wait_port "$demo/qvconfserver.log" "listening on 127.0.0.1:")
echo "   conference server on 127.0.0.1:$conf_port (log $demo/qvconfserver.log)"
echo "   rooms: 1 \"会议室一\" (chair password \"chair\"), 2 \"Free room\"; users alice, bob, carol (password = name)"
echo "   meeting link into room 1 for bob: quvelan://127.0.0.1:$conf_port/1?user=bob"
echo "   (from another shell: scripts/demo-client.sh 'quvelan://127.0.0.1:$conf_port/1?user=bob' opens it in the link handler)"

set_ini "$run/Quvelan.ini" appinfo port "$conf_port"
# The demo shows the commands for sending files and sharing a media file, and lets the
# chair offer remote assistance from the member list.
set_ini "$run/Quvelan.ini" appinfo usefilesend 1
set_ini "$run/Quvelan.ini" appinfo usemp 1
set_ini "$run/Quvelan.ini" appinfo userc 1

# The login dialog offers the demo's server on a first start.
grep -qs '^serverCount=[1-9]' "$run/Quvelan.ini" || {
  set_ini "$run/Quvelan.ini" login serverCount 1
  set_ini "$run/Quvelan.ini" login serverip0 127.0.0.1
}

# Sound: the desktop's sound server when one answers. Otherwise a private PulseAudio server
# of the demo: a silent speaker, and a microphone that says a sentence over and over
# (QV_DEMO_MIC_WAV, or one spoken by espeak-ng). Every client of the demo uses it through
# $demo/sound.env (scripts/demo-client.sh reads it). Without PulseAudio, WAV files stand
# in for the devices; without those, the null device. A QV_SOUND set by the caller is kept.
sound_env=$demo/sound.env
: > "$sound_env"
mic=${QV_DEMO_MIC_WAV:-}
make_mic() {
  if [ -z "$mic" ] && command -v espeak-ng > /dev/null; then
    mic=$demo/microphone.wav
    espeak-ng -w "$mic" "This is the demo microphone of Quvelan." > /dev/null 2>&1 || mic=""
  fi
}
if [ -n "${QV_SOUND:-}" ]; then
  echo "== Sound: QV_SOUND=$QV_SOUND (as given)"
elif command -v pactl > /dev/null && timeout 3 pactl info > /dev/null 2>&1; then
  export QV_SOUND=pulse
  echo "== Sound: the desktop's sound server answers, the client uses it (QV_SOUND=pulse)"
elif command -v pulseaudio > /dev/null && command -v paplay > /dev/null; then
  make_mic
  pulse=$demo/pulse
  rm -rf "$pulse"
  mkdir -p "$pulse/run" "$pulse/state"
  printf 'autospawn = no\n' > "$pulse/client.conf"
  {
    echo ".fail"
    echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse/run/native"
    echo "load-module module-null-sink sink_name=demo_speaker sink_properties=device.description=Demo-speaker"
    echo "load-module module-null-sink sink_name=demo_mic sink_properties=device.description=Demo-microphone-feed"
    # A monitor is not offered as a microphone: a source of its own on top of it is.
    echo "load-module module-remap-source master=demo_mic.monitor source_name=demo_microphone source_properties=device.description=Demo-microphone"
    echo "set-default-sink demo_speaker"
    echo "set-default-source demo_microphone"
  } > "$pulse/server.pa"
  export PULSE_SERVER=unix:$pulse/run/native PULSE_RUNTIME_PATH=$pulse/run PULSE_STATE_PATH=$pulse/state \
    PULSE_CONFIG_PATH=$pulse/state PULSE_CLIENTCONFIG=$pulse/client.conf QV_SOUND=pulse
  # A desktop's sound server runs its device threads at real-time priority; the demo's keeps
  # normal priority unless QV_DEMO_PULSE_RT=1 (the sound benchmark, which measures it as
  # users run it).
  pulse_rt=no
  [ "${QV_DEMO_PULSE_RT:-0}" = 1 ] && pulse_rt=yes
  pulseaudio -n -F "$pulse/server.pa" --daemonize=no --use-pid-file=no --system=no --exit-idle-time=-1 \
    --realtime=$pulse_rt --high-priority=$pulse_rt --disable-shm=yes --log-target=stderr --log-level=info > "$demo/pulseaudio.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
  if [ -n "$mic" ]; then
    # The microphone: the sentence played into its sink again and again.
    ( while paplay -d demo_mic "$mic" 2> /dev/null; do sleep 2; done ) &
    pids+=($!)
  fi
  declare -p PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_CONFIG_PATH PULSE_CLIENTCONFIG QV_SOUND \
    | sed 's/^declare -x /export /' > "$sound_env"
  echo "== Sound: no sound server answers; the demo's own PulseAudio server runs (log $demo/pulseaudio.log)"
  echo "   microphone: ${mic:-silence}, said again every few seconds; speaker: a silent sink"
else
  make_mic
  if [ -n "$mic" ]; then
    export QV_SOUND=wav QV_SOUND_CAPTURE_WAV=$mic QV_SOUND_PLAYBACK_WAV=$demo/speaker.wav
    echo "== Sound: no sound server answers; microphone from $mic, speaker into $demo/speaker.wav (QV_SOUND=wav)"
  else
    export QV_SOUND=null
    echo "== Sound: no sound server answers; silent null devices (QV_SOUND=null)"
  fi
  echo "export QV_SOUND=null" > "$sound_env"
fi

echo "== Starting the conference client"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "   log in to server 127.0.0.1 as alice (password alice) and pick a room"
  echo "   to take the chair of room 1: Manage > Apply for the chair..., password \"chair\""
  echo "   a second client, from another shell: scripts/demo-client.sh bob (password bob)"
  # The left half of the screen; a second client takes the right half, a third the middle.
  QV_WINDOW_PLACE=0 "$run/Quvelan" &
else
  echo "   no display: running offscreen, logged in as alice in room 1 from the command line"
  echo "   (Ctrl-C ends the demo)"
  echo alice | QT_QPA_PLATFORM=offscreen "$run/Quvelan" 127.0.0.1 alice - 1 0 &
fi
client=$!
pids+=("$client")
wait "$client" || true
echo "== The client ended; the servers keep running for other clients (Ctrl-C ends the demo)"
# Every program is waited for: a signal runs the trap, which stops them all.
wait
