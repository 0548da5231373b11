#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks the result, then does the same
# with the Debian package's files: every installed program and library finds its libraries
# without LD_LIBRARY_PATH, the desktop entries validate, and the installed reference servers
# and the installed client run from there (the client logged in from its command line enters
# room 1, its files in the user's XDG folder, not in the prefix).
#   scripts/check-install.sh [build folder, default build]
# With QV_CHECK_DEB=0 the package is left out. The test command runs it on build-test.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$(realpath "${1:-build}")
work=$(mktemp -d)
pids=()
stop_all() {
  [ ${#pids[@]} -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  pids=()
}
cleanup() {
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

source scripts/ini-helpers.sh  # set_ini, wait_port

# check_libraries ROOT: every ELF file below ROOT resolves its libraries on its own.
check_libraries() {
  local root=$1 count=0 missing=0 f
  while IFS= read -r -d '' f; do
    head -c 4 "$f" | grep -q 'ELF' || continue
    count=$((count + 1))
    if env -u LD_LIBRARY_PATH ldd "$f" 2>&1 | grep -q 'not found'; then
      echo "   ${f#"$root"/}:" >&2
      env -u LD_LIBRARY_PATH ldd "$f" | grep 'not found' >&2
      missing=1
    fi
  done < <(find "$root/lib/quvelan" -type f -print0)
  [ "$missing" = 0 ] || fail "libraries not found (above)"
  [ "$count" -gt 0 ] || fail "no program installed in $root/lib/quvelan"
  echo "   $count programs and libraries: every library found (ldd, no LD_LIBRARY_PATH)"
  for command in quvelan quvelan-player quvelan-link; do
    [ -x "$root/bin/$command" ] || fail "$root/bin/$command missing"
  done
}

# check_runs ROOT LABEL: the tree's servers with the demo rooms, and its client entering room 1.
check_runs() {
  local root=$1 label=$2 lib=$1/lib/quvelan dir=$work/run-$2
  mkdir -p "$dir"
  touch "$dir/stamp"
  "$lib/qvavserver" --address 127.0.0.1 --port 0 --password 1001 > "$dir/av.log" 2>&1 &
  pids+=($!)
  local av_port conf_port
  av_port=$(wait_port "$dir/av.log" "127.0.0.1 port ")
  cp "$root/share/quvelan/servers/conference.ini" "$dir/conference.ini"
  set_ini "$dir/conference.ini" av port "$av_port"
  "$lib/qvconfserver" 0 "$dir/conference.ini" > "$dir/conf.log" 2>&1 &
  pids+=($!)
  conf_port=$(wait_port "$dir/conf.log" "listening on 127.0.0.1:")

  local home=$dir/home
  mkdir -p "$home/runtime" "$home/data/quvelan" && chmod 700 "$home/runtime"
  # The user's copy of the settings, with this check's port (a first start would copy them).
  cp "$lib/Quvelan.ini" "$home/data/quvelan/Quvelan.ini"
  set_ini "$home/data/quvelan/Quvelan.ini" appinfo port "$conf_port"
  echo alice | env -u LD_LIBRARY_PATH HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen QV_SOUND=null \
    "$root/bin/quvelan" 127.0.0.1 alice - 1 0 > "$dir/client.out" 2>&1 &
  local client=$!
  pids+=($client)
  for _ in $(seq 1 600); do
    grep -q "会议室一" "$dir/client.out" 2>/dev/null && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "会议室一" "$dir/client.out" || { cat "$dir/client.out" >&2; fail "the $label client did not enter room 1"; }
  echo "   the $label client entered room 1 on the $label servers"
  [ -d "$home/data/quvelan/log" ] || fail "the $label client kept no log in its XDG folder"
  if find "$root" -newer "$dir/stamp" -type f | grep -q .; then
    find "$root" -newer "$dir/stamp" -type f >&2
    fail "the $label client wrote into its prefix (above)"
  fi
  stop_all
}

start=$(date +%s)
prefix=$work/prefix
echo "== cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for entry in "$prefix"/share/applications/*.desktop; do
  desktop-file-validate "$entry"
done
echo "   desktop entries: desktop-file-validate clean"
check_libraries "$prefix"
check_runs "$prefix" installed

if [ "${QV_CHECK_DEB:-1}" = 1 ]; then
  echo "== cpack -G DEB, its files extracted"
  # The package of a test build is checked, not kept: packed without compression.
  (cd "$build" && rm -f quvelan_*.deb && cpack -G DEB -D CPACK_DEBIAN_COMPRESSION_TYPE="${QV_DEB_COMPRESSION:-none}" \
    > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
  deb=$(ls "$build"/quvelan_*.deb)
  version=$(dpkg-deb -f "$deb" Version)
  echo "   $(basename "$deb"): version $version; depends: $(dpkg-deb -f "$deb" Depends | cut -c1-100)..."
  suite_version=$(sed -n 's/^project(Quvelan VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
  [ "$version" = "$suite_version" ] || fail "the package says $version, the suite $suite_version"
  dpkg-deb -x "$deb" "$work/deb"
  check_libraries "$work/deb/usr"
  check_runs "$work/deb/usr" packaged
fi
echo "== install check passed in $(($(date +%s) - start)) s"
