#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks the result, then does the same
# with the Debian package's files: every installed program and library finds its libraries
# without LD_LIBRARY_PATH, the desktop entries validate, and the installed reference servers
# and the installed client run from there (the client logged in from its command line enters
# room 1, its files in the user's XDG folder, not in the prefix). The clients run as an
# ordinary user, as they would on a desktop (run as root, the check makes one with useradd
# when it is missing): sent SIGSEGV in room 1 the client leaves its crash report in that
# user's data folder. On the installed prefix it also checks the upgrade (a server that
# expects a newer client: the upgrade program, copied into the data folder with the user's
# language and the running client's version, fetches, checks and runs the signed demo
# installer) and the recording player (started by the client's
# recording list, through the test build's client_tests; left out without it).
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

source scripts/ini-helpers.sh  # set_ini, get_ini, wait_port

# The ordinary user the clients run as: this one when it is not root; else QV_CHECK_USER,
# made (without a home: the check gives it one of its own) when missing.
if [ "$(id -u)" = 0 ]; then
  user=${QV_CHECK_USER:-quvelan-check}
  id -u "$user" > /dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --)
else
  user=$(id -un)
  as_user=()
fi
# The user reaches the check's files (and a sanitizer build's option files) through it.
chmod 755 "$work"
# The checkout may lie below a folder only its owner enters (a home folder, mode 700): what the
# user runs or reads comes from $work, never from the checkout or the build tree.
for var in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  value=${!var:-}
  [[ "$value" =~ suppressions=([^:]+) ]] || continue
  mkdir -p "$work/sanitizer"
  copy=$work/sanitizer/$var.supp
  cp "${BASH_REMATCH[1]}" "$copy"
  export "$var=${value/"${BASH_REMATCH[1]}"/"$copy"}"
done
chmod -R a+rX "$work"

# user_home DIR: DIR becomes the home of a client run by the user, with its runtime folder.
user_home() {
  mkdir -p "$1/runtime" "$1/data/quvelan"
  chmod 700 "$1/runtime"
  chown -R "$user" "$1"
}

# run_client ROOT HOME OUT ARGS...: the client of ROOT as the user, in the background ($!),
# the password "alice" on its standard input; started through client_wrap (a tracer) when set.
client_wrap=()
run_client() {
  local root=$1 home=$2 out=$3
  shift 3
  echo alice | "${client_wrap[@]}" env -u LD_LIBRARY_PATH HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen QV_SOUND=null "${as_user[@]}" "$root/bin/quvelan" "$@" \
    > "$out" 2>&1 &
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds.
wait_for() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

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

# start_servers ROOT DIR: the tree's audio/video and conference servers with the demo rooms;
# conf_port is the conference server's port.
start_servers() {
  local root=$1 dir=$2 lib=$1/lib/quvelan av_port
  "$lib/qvavserver" --address 127.0.0.1 --port 0 --password 1001 > "$dir/av.log" 2>&1 &
  pids+=($!)
  av_port=$(wait_port "$dir/av.log" "127.0.0.1 port ")
  cp "$root/share/quvelan/servers/conference.ini" "$dir/conference.ini"
  set_ini "$dir/conference.ini" av port "$av_port"
  "$lib/qvconfserver" 0 "$dir/conference.ini" > "$dir/conf.log" 2>&1 &
  pids+=($!)
  conf_port=$(wait_port "$dir/conf.log" "listening on 127.0.0.1:")
}

# enter_room_1 ROOT HOME OUT LABEL [WRAPPER...]: the client of ROOT, run as the user (through
# WRAPPER), logs in to the servers of start_servers and enters room 1; client is its id.
enter_room_1() {
  local root=$1 home=$2 out=$3 label=$4
  shift 4
  mkdir -p "$home/data/quvelan"
  # The user's copy of the settings, with this check's port (a first start would copy them).
  cp "$root/lib/quvelan/Quvelan.ini" "$home/data/quvelan/Quvelan.ini"
  set_ini "$home/data/quvelan/Quvelan.ini" appinfo port "$conf_port"
  user_home "$home"
  client_wrap=("$@")
  run_client "$root" "$home" "$out" 127.0.0.1 alice - 1 0
  client=$!
  client_wrap=()
  pids+=($client)
  for _ in $(seq 1 600); do
    grep -q "会议室一" "$out" 2>/dev/null && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "会议室一" "$out" || { cat "$out" >&2; fail "the $label client did not enter room 1"; }
}

# check_runs ROOT LABEL: the tree's servers with the demo rooms, and its client entering room 1.
check_runs() {
  local root=$1 label=$2 dir=$work/run-$2
  mkdir -p "$dir"
  touch "$dir/stamp"
  start_servers "$root" "$dir"
  local home=$dir/home
  enter_room_1 "$root" "$home" "$dir/client.out" "$label"
  echo "   the $label client entered room 1 on the $label servers"
  [ -d "$home/data/quvelan/log" ] || fail "the $label client kept no log in its XDG folder"
  # A crash in the room: the report goes to the user's data folder.
  kill -SEGV "$client"
  wait "$client" 2>/dev/null || true
  if ! grep -qs "^Exception code: " "$home/data/quvelan/Quvelan.ERR"; then
    ls -la "$home/data/quvelan" >&2
    tail -5 "$dir/client.out" >&2
    fail "the $label client, sent SIGSEGV as $user, wrote no crash report into its data folder"
  fi
  echo "   the $label client, run as $user and sent SIGSEGV in room 1, reported the crash in its data folder"
  if find "$root" -newer "$dir/stamp" -type f | grep -q .; then
    find "$root" -newer "$dir/stamp" -type f >&2
    fail "the $label client wrote into its prefix (above)"
  fi
  stop_all
}

# check_start_trace ROOT: the installed client's start to room 1, traced: the data folder is
# walked from '/' once and the program folder scanned once for the whole process, and nothing
# below the data folder is written by its plain path (every module's files go through the one
# checked folder). Figures on standard output.
check_start_trace() {
  local root=$1 dir=$work/trace
  mkdir -p "$dir"
  chmod 755 "$dir"
  start_servers "$root" "$dir"
  local home=$dir/home trace=$dir/start.trace
  local lib data
  lib=$(realpath "$root/lib/quvelan")
  enter_room_1 "$root" "$home" "$dir/client.out" traced \
    strace -f -qq --seccomp-bpf -o "$trace" -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,symlink,symlinkat,link,linkat,newfstatat,truncate,chmod,fchmodat
  data=$(realpath "$home/data/quvelan")
  # The client is the first process of the trace (env, then setpriv, then the client).
  kill -TERM "$(awk 'NR == 1 { print $1 }' "$trace")"
  wait "$client" 2>/dev/null || true
  local walks scans plain writes
  # A walk opens each folder from '/' without following a link, the data folder last.
  walks=$(grep -cE '"quvelan", [A-Z_|]*O_PATH' "$trace" || true)
  scans=$(grep -c "openat(AT_FDCWD, \"$lib/\", O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_DIRECTORY" "$trace" || true)
  plain=$(grep -c "\"$data/" "$trace" || true)
  writes=$(grep "\"$data/" "$trace" | grep -cE 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|(mkdir|rename|unlink|symlink|link|creat|truncate|chmod)(at2?)?\(' || true)
  echo "   the installed client's start to room 1 (strace): data folder walked from / $walks time(s), program"
  echo "   folder scanned $scans time(s); $plain call(s) by plain path below the data folder, $writes of them writing"
  if [ "$writes" != 0 ]; then
    grep "\"$data/" "$trace" | grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|(mkdir|rename|unlink|symlink|link|creat|truncate|chmod)(at2?)?\(' | head -20 >&2
  fi
  [ "$walks" = 1 ] || fail "the client's start walked the data folder $walks times, not once"
  [ "$scans" = 1 ] || fail "the client's start scanned the program folder $scans times, not once"
  [ "$writes" = 0 ] || fail "the client wrote below its data folder by plain path (above), not through the checked folder"
  stop_all
}

# check_private_group ROOT: run as root, the installed client, as the user, takes a home and
# ~/.local that only the user's private group may also write (umask 002 on systems with user
# private groups), and refuses one that a group with another member may write: it names the
# folder and what to change, ends with status 1, and makes nothing.
check_private_group() {
  local root=$1 dir=$work/groups
  if [ "$(id -u)" != 0 ]; then
    echo "   private-group home: left out (needs root to make users and groups)"
    return 0
  fi
  local group
  group=$(id -gn "$user")
  if [ "$group" != "$user" ] || getent group "$group" | cut -d: -f4 | tr ',' '\n' | grep -qvx -e "$user" -e ''; then
    echo "   private-group home: left out ($user's group $group is not a group of its own)"
    return 0
  fi
  local team=quvelan-check-team mate=quvelan-check-mate
  getent group "$team" > /dev/null || groupadd --system "$team"
  id -u "$mate" > /dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$mate"
  usermod --append --groups "$team" "$user"
  usermod --append --groups "$team" "$mate"
  local kind status
  for kind in private shared; do
    local home=$dir/$kind
    mkdir -p "$home/.local/share" "$home/runtime"
    chown -R "$user:$group" "$home"
    [ "$kind" = private ] || chgrp "$team" "$home" "$home/.local"
    chmod 775 "$home" "$home/.local"
    chmod 700 "$home/runtime"
    status=0
    env -u LD_LIBRARY_PATH -u XDG_DATA_HOME HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
      QT_QPA_PLATFORM=offscreen QV_SOUND=null "${as_user[@]}" "$root/bin/quvelan" > "$dir/$kind.out" 2>&1 &
    local started=$!
    pids+=($started)
    wait_for 60 eval "[ -f '$home/.local/share/quvelan/Quvelan.ini' ] || ! kill -0 $started 2>/dev/null" || true
    if [ "$kind" = private ]; then
      grep -q "no data folder" "$dir/$kind.out" && { cat "$dir/$kind.out" >&2; fail "the client refused a home only the user's private group may write"; }
      [ -f "$home/.local/share/quvelan/Quvelan.ini" ] || { cat "$dir/$kind.out" >&2; fail "the client made no data folder in a private-group home"; }
      echo "   home and ~/.local mode 775, group $group (the user's own, no other member): accepted, data folder made"
      stop_all
    else
      wait "$started" 2>/dev/null || status=$?
      pids=()
      [ "$status" = 1 ] || { cat "$dir/$kind.out" >&2; fail "the client, refused its data folder, ended with status $status, not 1"; }
      grep -q "no data folder of your own: $home/ may be written by other users (the members of group $team); to use it: chmod go-w $home/" "$dir/$kind.out" ||
        { cat "$dir/$kind.out" >&2; fail "the client did not name the shared-group home and what to change"; }
      [ ! -e "$home/.local/share/quvelan" ] || fail "the refused client made its data folder"
      echo "   home and ~/.local mode 775, group $team (another member): refused, status 1: $(cut -c1-60 "$dir/$kind.out")..."
    fi
  done
}

# check_upgrade ROOT: the client, run as the user against a server that expects a newer
# client version, starts the upgrade program, which fetches, checks and runs the signed demo
# installer (it leaves its note in the folder it runs in, the data folder's temp/).
check_upgrade() {
  local root=$1 lib=$1/lib/quvelan dir=$work/upgrade
  mkdir -p "$dir"
  local offer=$root/share/quvelan/servers/upgrade
  [ -f "$offer/UpgradeNew.sig" ] || fail "no signed demo installer in $offer"
  "$lib/qvfileserver" 0 900 9009 5155C8A0-7E0B-4C41-9D0E-3A4B5C6D7E8F "$offer/UpgradeNew" "$offer/UpgradeNew.sig" \
    > "$dir/file.log" 2>&1 &
  pids+=($!)
  local file_port conf_port
  file_port=$(wait_port "$dir/file.log" "listening on 127.0.0.1:")
  cp "$root/share/quvelan/servers/conference.ini" "$dir/conference.ini"
  set_ini "$dir/conference.ini" server version 2.0.0.0
  set_ini "$dir/conference.ini" update offered 1
  set_ini "$dir/conference.ini" update port "$file_port"
  "$lib/qvconfserver" 0 "$dir/conference.ini" > "$dir/conf.log" 2>&1 &
  pids+=($!)
  conf_port=$(wait_port "$dir/conf.log" "listening on 127.0.0.1:")

  local home=$dir/home data=$dir/home/data/quvelan
  mkdir -p "$data"
  cp "$lib/Quvelan.ini" "$data/Quvelan.ini"
  set_ini "$data/Quvelan.ini" appinfo port "$conf_port"
  # The user's copy was made by an older version; the user chose Chinese.
  set_ini "$data/Quvelan.ini" appinfo Version 1.0.0.0
  cp "$lib/Vemoloni.ini" "$data/Vemoloni.ini"
  set_ini "$data/Vemoloni.ini" Language Language "Simplified Chinese"
  user_home "$home"
  run_client "$root" "$home" "$dir/client.out" 127.0.0.1 alice - 1 0
  pids+=($!)
  if ! wait_for 120 test -f "$data/temp/upgrade-demo-installed.txt"; then
    cat "$dir/client.out" >&2
    grep -h "LaunchUpgrade\|QVUpgrade" "$data/log/Quvelan.log" "$data/temp/log/QVUpgrade.log" 2>/dev/null | tail -5 >&2
    fail "the installed client, run as $user, did not start the upgrade (or it did not install the demo installer)"
  fi
  echo "   the installed client, run as $user against a server with version 2.0.0.0, started the upgrade from"
  echo "   its data folder, which fetched, checked and ran the signed demo installer"
  # What it read: Com.ini names the ini beside it, with the user's language and the version
  # of the running client (the program folder's), which no installer may go below.
  local version
  version=$(get_ini "$lib/Quvelan.ini" appinfo Version)
  grep -qx "INI=Quvelan.ini" "$data/temp/Com.ini" || fail "the upgrade's Com.ini does not name Quvelan.ini"
  grep -qx "Version=$version" "$data/temp/Quvelan.ini" ||
    fail "the upgrade was not given the running client's version $version"
  grep -qx "Language=Simplified Chinese" "$data/temp/Quvelan.ini" || fail "the upgrade was not given the user's language"
  echo "   the upgrade program was given the user's language and the running client's version $version"
  # The upgrade program ends by itself once the installer has.
  upgrade_gone() {
    local exe
    for exe in /proc/[0-9]*/exe; do
      [ "$(readlink "$exe" 2>/dev/null)" = "$data/temp/QVUpgradeTmp" ] && return 1
    done
    return 0
  }
  wait_for 30 upgrade_gone || fail "the upgrade program did not end after the installer"
  stop_all
}

# check_player ROOT: the client's recording list starts the installed player, run as the
# user (through the test build's client_tests, which has the list without its window).
check_player() {
  local root=$1 tests=$build/tests/client_tests dir=$work/player
  if [ ! -x "$tests" ]; then
    echo "   recording player: left out ($tests is built with the tests only)"
    return 0
  fi
  local home=$dir/home
  mkdir -p "$home"
  user_home "$home"
  # A copy beside the installed libraries, which it finds through its own folder.
  local bin=$dir/bin
  mkdir -p "$bin"
  cp "$tests" "$bin/client_tests"
  ln -s "$root"/lib/quvelan/lib*.so* "$bin/"
  chmod -R a+rX "$dir/bin"
  if ! env -u LD_LIBRARY_PATH HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=offscreen QV_INSTALLED_CLIENT="$root/bin/quvelan" "${as_user[@]}" "$bin/client_tests" \
    --gtest_filter=InstalledClient.RecordingListStartsTheInstalledPlayer > "$dir/test.out" 2>&1 ||
    ! grep -q "^\[  PASSED  \] 1 test" "$dir/test.out"; then
    cat "$dir/test.out" >&2
    fail "the installed client's recording list, run as $user, did not start the installed player"
  fi
  echo "   the client's recording list, run as $user, started the installed player"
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
check_start_trace "$prefix"
check_private_group "$prefix"
check_upgrade "$prefix"
check_player "$prefix"

if [ "${QV_CHECK_DEB:-1}" = 1 ]; then
  echo "== cpack -G DEB, its files extracted"
  # The check's own package, packed without compression in its own folder: checked, not kept,
  # and a package the user made in the build folder stays as it was.
  (cd "$build" && cpack -G DEB -B "$work/pack" -D CPACK_DEBIAN_COMPRESSION_TYPE="${QV_DEB_COMPRESSION:-none}" \
    > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
  deb=$(ls "$work"/pack/quvelan_*.deb)
  version=$(dpkg-deb -f "$deb" Version)
  echo "   $(basename "$deb"): version $version; depends: $(dpkg-deb -f "$deb" Depends | cut -c1-100)..."
  suite_version=$(sed -n 's/^project(Quvelan VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
  [ "$version" = "$suite_version" ] || fail "the package says $version, the suite $suite_version"
  # Document conversion runs the office suite and poppler's tools.
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for tool in libreoffice-writer poppler-utils; do
    grep -q "$tool" <<< "$recommends" || fail "the package does not recommend $tool (recommends: $recommends)"
  done
  echo "   recommends: $recommends"
  dpkg-deb -x "$deb" "$work/deb"
  check_libraries "$work/deb/usr"
  check_runs "$work/deb/usr" packaged
fi
echo "== install check passed in $(($(date +%s) - start)) s"
