#!/usr/bin/env bash
# Kills the real binary (SIGKILL) at random moments of its checks against a
# local feed that moves every map to a new version on every request, and after
# every kill audits the save folder: every map must be one complete version
# stamped with that version (the old one or the new one), no map may vanish or
# go back to an older version, and leftover files are counted.
#
#   scripts/kill-during-checks.sh [KILLS]      kills that land (default 250)
#   MAPS=20 MAP_BYTES=200000                   the feed (20 maps of 200 KB)
#   BUILD_DIR=build/test                       build folder (RelWithDebInfo)
#
# Prints one line per 25 kills and a summary; exits 1 on any broken, lost or
# older map. Traffic stays on 127.0.0.1; the server ends with the script.
source "$(dirname "$0")/lib/common.sh"
kills=${1:-250}
maps=${MAPS:-20}
bytes=${MAP_BYTES:-200000}
build=${BUILD_DIR:-build/test}
build_campaign "$build" korvel-tessaly flaky_map_server map_audit
binary=$(realpath "$build/korvel-tessaly")
campaign=$(realpath "$build/tests/campaign")

work=$(mktemp -d)
cleanup() { rm -f "$work/port"; wait; rm -rf "$work"; }
trap cleanup EXIT
"$campaign/flaky_map_server" --maps "$maps" --bytes "$bytes" --seconds 3600 \
  --port-file "$work/port" >/dev/null 2>"$work/server.log" &
port=$(port_in "$work/port")
mkdir -p "$work/run/maps"
echo "<config><url>http://127.0.0.1:$port/feed.xml?k=1</url><savepath>maps</savepath>" \
  "<frequency>0</frequency></config>" >"$work/run/config.xml"

# Started straight from this shell, so that $! is the binary itself and the kill
# reaches it (a subshell in between would be killed instead, the binary going on).
cd "$work/run"
run_binary() { "$binary" </dev/null >/dev/null; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One whole run first: its length is the window the kills fall in.
start=$(now_ms)
run_binary
window=$(($(now_ms) - start))
declare -A version
while read -r kind name value; do
  [[ $kind == map ]] && version[$name]=$value
done < <("$campaign/map_audit" "$work/run/maps")

landed=0 finished=0 broken=0 lost=0 older=0 leftovers_max=0 leftovers_sum=0 attempts=0
while ((landed < kills && attempts < 4 * kills)); do
  attempts=$((attempts + 1))
  "$binary" </dev/null >/dev/null &
  pid=$!
  delay=$((RANDOM % window))
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  if kill -KILL "$pid" 2>/dev/null; then landed=$((landed + 1)); else finished=$((finished + 1)); fi
  wait "$pid" 2>/dev/null || true

  declare -A seen=()
  leftovers=0
  while read -r kind name value; do
    case $kind in
      map)
        seen[$name]=1
        if [[ -n ${version[$name]:-} ]] && ((value < version[$name])); then
          older=$((older + 1))
          echo "kill $landed: $name went back from ${version[$name]} to $value"
        fi
        version[$name]=$value ;;
      broken)
        seen[$name]=1
        broken=$((broken + 1))
        echo "kill $landed: broken $name ($value)" ;;
      leftover) leftovers=$((leftovers + 1)) ;;
    esac
  done < <("$campaign/map_audit" "$work/run/maps" || true)
  for name in "${!version[@]}"; do
    if [[ -z ${seen[$name]:-} ]]; then
      lost=$((lost + 1))
      echo "kill $landed: $name vanished"
      unset "version[$name]"
    fi
  done
  leftovers_sum=$((leftovers_sum + leftovers))
  ((leftovers > leftovers_max)) && leftovers_max=$leftovers
  if ((landed % 25 == 0)); then
    echo "after $landed kills: broken $broken, lost $lost, older $older, leftovers now $leftovers"
  fi
done

# A last run that is not killed, then the final state.
run_binary
final=$("$campaign/map_audit" "$work/run/maps" | tail -1)
echo "window ${window} ms; kills landed $landed, runs that ended first $finished"
echo "after each kill: broken maps $broken, vanished $lost, gone back $older;" \
  "leftover files max $leftovers_max, total over all kills $leftovers_sum"
echo "after one more whole run: $final"
((broken == 0 && lost == 0 && older == 0))
