#!/usr/bin/env bash
# Builds the Release binaries in their own folder and measures the tool against
# its anchors (see bench/performance.py and docs/performance.md).
#   bench/run.sh [maps feed rss download idle]   all cases by default
#   BENCH_RUNS=5          runs per figure
#   BENCH_IDLE_SECONDS=125 length of the idle window
#   BUILD_DIR=build-bench build folder; data and results go inside it
#   JOBS=6                parallel build jobs
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}

missing=()
for tool in /usr/sbin/nginx:nginx-light /usr/bin/DOMCount:libxerces-c-samples \
            /usr/bin/time:time /usr/bin/curl:curl /usr/bin/strace:strace \
            /usr/bin/gnuplot:gnuplot-nox /usr/bin/python3:python3; do
  [[ -x ${tool%%:*} ]] || missing+=("${tool##*:}")
done
if ((${#missing[@]})); then
  sudo=(); [[ $(id -u) == 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
scripts/install-deps.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_BENCH=ON \
  -DKORVEL_BUILD_DEMO=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"${JOBS:-6}" --target korvel-tessaly check_timer download_timer
exec /usr/bin/python3 bench/performance.py --build "$build" "$@"
