#!/usr/bin/env bash
# The tool's main job against a demo feed: installs what is missing, builds in
# build/demo, writes the feed of the bundled demo maps with korvel-tessaly-feed,
# serves it with the maps on 127.0.0.1, runs the tool once in a scratch folder
# (build/demo/run), shows the maps and their stamps, then runs it again.
source "$(dirname "$0")/lib/common.sh"
scripts/install-deps.sh demo

build=build/demo
echo "== Building the tool and the demo server ($build)"
mkdir -p "$build"
# Only the program and the demo server: the tests have a build of their own.
{ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_DEMO=ON \
    -DBUILD_TESTING=OFF -DKORVEL_BUILD_FUZZ=OFF &&
  cmake --build "$build" --target korvel-tessaly korvel-tessaly-feed korvel-demo-server; } >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; exit 1; }

scratch=$build/run
site=$build/site
rm -rf "$scratch" "$site"
mkdir -p "$scratch/maps" "$site"
# An older copy of one map, stamped version 1, as a server would have it.
cp examples/demo/local/frost_keep.map "$scratch/maps/"

# The host's side: the feed of the demo maps, written by the host's tool. The
# demo server puts its own address in place of @BASE@.
cp -r examples/demo/maps "$site/maps"
echo "== The feed host builds the feed of $site/maps:"
"$build/korvel-tessaly-feed" build "$site/maps" "@BASE@/maps" -o "$site/feed.xml"
"$build/korvel-tessaly-feed" check "$site/feed.xml" --maps "$site/maps"

"$build/examples/korvel-demo-server" "$site" "$scratch/port" 2>"$scratch/server.log" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 200); do [[ -s $scratch/port ]] && break; sleep 0.05; done
[[ -s $scratch/port ]] || { echo "the demo server did not start:"; cat "$scratch/server.log"; exit 1; }
port=$(cat "$scratch/port")

cat >"$scratch/config.xml" <<CONFIG
<config>
  <url>http://127.0.0.1:$port/feed.xml?server=demo</url>
  <savepath>maps</savepath>
  <frequency>0</frequency>
  <ignore><map>test_chamber.map</map></ignore>
</config>
CONFIG

show_stamps() {
  for map in "$scratch"/maps/*; do
    version=$(stamp_in <"$map")
    printf '  %-20s version %s\n' "$(basename "$map")" "${version:-none}"
  done
}

echo
echo "== Maps before the first run ($scratch/maps):"
show_stamps
echo
echo "== First run:"
(cd "$scratch" && ../korvel-tessaly </dev/null)
echo "== Requests the demo server saw:"
cat "$scratch/server.log"
echo
echo "== Maps after the first run:"
show_stamps
echo
echo "== Second run:"
(cd "$scratch" && ../korvel-tessaly </dev/null)
