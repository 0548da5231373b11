# Shell helpers of the scripts that start the reference servers (sourced).

# set_ini FILE SECTION KEY VALUE: sets one key, keeping the rest of the file.
set_ini() {
  local file=$1 section=$2 key=$3 value=$4 tmp
  tmp=$(mktemp)
  awk -v s="[$section]" -v k="$key" -v v="$value" '
    BEGIN { insec = 0; done = 0 }
    /^\[/ { if (insec && !done) { print k "=" v; done = 1 } insec = (tolower($0) == tolower(s)) }
    insec && tolower($0) ~ "^" tolower(k) "[ \t]*=" { if (!done) { print k "=" v; done = 1 } next }
    { print }
    END { if (!done) { if (!insec) print s; print k "=" v } }' "$file" > "$tmp"
  mv "$tmp" "$file"
}

# get_ini FILE SECTION KEY: prints the key's value; status 1 when the key is not set.
get_ini() {
  awk -v s="[$2]" -v k="$3" '
    /^\[/ { insec = (tolower($0) == tolower(s)) ; next }
    insec && tolower($0) ~ "^" tolower(k) "[ \t]*=" { sub(/^[^=]*=/, ""); print; found = 1; exit }
    END { exit !found }' "$1"
}

# unset_ini FILE SECTION KEY: removes the key, keeping the rest of the file.
unset_ini() {
  local file=$1 section=$2 key=$3 tmp
  tmp=$(mktemp)
  awk -v s="[$section]" -v k="$key" '
    /^\[/ { insec = (tolower($0) == tolower(s)) }
    insec && tolower($0) ~ "^" tolower(k) "[ \t]*=" { next }
    { print }' "$file" > "$tmp"
  mv "$tmp" "$file"
}

# wait_port LOGFILE PATTERN: the port a server printed on start.
wait_port() {
  local log=$1 pattern=$2 port=""
  for _ in $(seq 1 100); do
    port=$(sed -n "s/.*$pattern\([0-9][0-9]*\).*/\1/p" "$log" | head -n 1)
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.1
  done
  echo "server did not start; see $log" >&2
  return 1
}
