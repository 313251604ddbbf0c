#!/usr/bin/env bash
# Several runs of the real binary at once on one working folder: ROUNDS rounds
# (default 40) of five one-shot runs started together, the feed's version
# raised every round so that each round downloads. Prints how many runs
# worked, how many found the folder in use (exit 6), how many reported a good
# feed as "Feed is not valid XML", and the stamps of the maps at the end.
# Exits 1 when a good feed was reported broken, a map is not at the last
# version, or a file other than the maps, config.xml and autoupdate.xml is
# left.
#
#   scripts/several-instances.sh [ROUNDS]
#   BUILD_DIR=build/test (the binary korvel-tessaly is built there)
source "$(dirname "$0")/lib/common.sh"
rounds=${1:-40}
build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target korvel-tessaly >/dev/null
binary=$(realpath "$build/korvel-tessaly")

work=$(mktemp -d)
server=
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/srv/maps" "$work/run/maps"
for map in a b c; do
  printf '<map><meta></meta><data>%s</data></map>\n' "$(head -c 20000 /dev/zero | tr '\0' x)" \
    >"$work/srv/maps/$map.xml"
done
(cd "$work/srv" && exec python3 -m http.server 0 --bind 127.0.0.1 >"$work/http.log" 2>&1) &
server=$!
for _ in $(seq 50); do grep -q 'port [0-9]' "$work/http.log" 2>/dev/null && break; sleep 0.1; done
port=$(grep -o 'port [0-9]*' "$work/http.log" | grep -o '[0-9]*')
echo "<config><url>http://127.0.0.1:$port/feed.xml?k=1</url><savepath>maps</savepath>" \
  "<frequency>0</frequency></config>" >"$work/run/config.xml"

feed() {  # VERSION
  printf '<rss><channel>'
  for map in a b c; do
    printf '<item><title>%s.xml</title><link>http://127.0.0.1:%s/maps/%s.xml</link>' "$map" "$port" "$map"
    printf '<version>%s</version></item>' "$1"
  done
  printf '</channel></rss>'
}
for round in $(seq "$rounds"); do
  feed $((round + 1)) >"$work/srv/feed.xml"
  pids=()
  for i in 1 2 3 4 5; do
    (
      set +e
      cd "$work/run" || exit 1
      "$binary" --strict-exit </dev/null >"$work/out.$round.$i" 2>&1
      echo "exit $?" >>"$work/out.$round.$i"
    ) &
    pids+=($!)
  done
  wait "${pids[@]}" || true
done
cat "$work"/out.* >"$work/all"
runs=$(grep -c '^exit ' "$work/all")
worked=$(grep -c '^exit 0' "$work/all" || true)
inUse=$(grep -c '^exit 6' "$work/all" || true)
broken=$(grep -c 'Feed is not valid XML' "$work/all" || true)
stamps=$(for map in a b c; do stamp_in <"$work/run/maps/$map.xml"; done | tr '\n' ' ')
left=$(find "$work/run" -mindepth 1 ! -name maps ! -name config.xml ! -name autoupdate.xml \
  ! -name a.xml ! -name b.xml ! -name c.xml | wc -l)
echo "runs $runs, worked $worked, folder in use $inUse, good feed called not valid XML $broken"
echo "stamps at the end: $stamps(last version $((rounds + 1))), other files left: $left"
[[ $broken == 0 && $left == 0 && $stamps == "$((rounds + 1)) $((rounds + 1)) $((rounds + 1)) " ]]
