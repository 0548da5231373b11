#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks the result: the desktop entries
# validate, the installed reference servers and the installed client run from there (the
# client logged in from its command line, its files in the user's XDG folder, not in the
# prefix), and the Debian package builds and lists its files.
#   scripts/check-install.sh [build folder, default build]
# With QV_CHECK_DEB=0 the package is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
prefix=$work/prefix
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
touch "$work/installed.stamp"
for entry in "$prefix"/share/applications/*.desktop; do
  desktop-file-validate "$entry"
  echo "   $(basename "$entry"): desktop-file-validate clean"
done

source scripts/ini-helpers.sh  # set_ini, wait_port

lib=$prefix/lib/quvelan
echo "== The installed reference servers with the demo rooms"
"$lib/qvavserver" --address 127.0.0.1 --port 0 --password 1001 > "$work/av.log" 2>&1 &
pids+=($!)
av_port=$(wait_port "$work/av.log" "127.0.0.1 port ")
cp "$prefix/share/quvelan/servers/conference.ini" "$work/conference.ini"
set_ini "$work/conference.ini" av port "$av_port"
"$lib/qvconfserver" 0 "$work/conference.ini" > "$work/conf.log" 2>&1 &
pids+=($!)
conf_port=$(wait_port "$work/conf.log" "listening on 127.0.0.1:")

echo "== The installed client, logged in as alice in room 1"
home=$work/home
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime
export QT_QPA_PLATFORM=offscreen QV_SOUND=null
# The first start makes the user's folder; the port of this demo goes into its ini.
mkdir -p "$XDG_DATA_HOME/quvelan"
cp "$lib/Quvelan.ini" "$XDG_DATA_HOME/quvelan/Quvelan.ini"
set_ini "$XDG_DATA_HOME/quvelan/Quvelan.ini" appinfo port "$conf_port"
echo alice | "$prefix/bin/quvelan" 127.0.0.1 alice - 1 0 > "$work/client.out" 2>&1 &
client=$!
pids+=($client)
for _ in $(seq 1 300); do
  grep -q "$(printf '会议室一')" "$work/client.out" 2>/dev/null && break
  sleep 0.2
done
cat "$work/client.out"
grep -q "会议室一" "$work/client.out" || { echo "the installed client did not enter room 1" >&2; exit 1; }
ls "$XDG_DATA_HOME/quvelan" "$XDG_DATA_HOME/quvelan/log"
if find "$prefix" -newer "$work/installed.stamp" -type f | grep -q .; then
  echo "the installed client wrote into the prefix:" >&2
  find "$prefix" -newer "$work/installed.stamp" -type f >&2
  exit 1
fi
kill -TERM "$client"
wait "$client" || true

[ "${QV_CHECK_DEB:-1}" = 1 ] || exit 0
echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB > "$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls -t "$build"/quvelan_*.deb | head -n 1)
dpkg-deb -I "$deb" | sed -n '/Depends/p'
dpkg-deb -c "$deb"
