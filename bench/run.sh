#!/usr/bin/env bash
# Builds the Release binaries in their own folder and measures the tool against
# its anchors (see bench/performance.py and docs/performance.md).
#   bench/run.sh [maps feed rss download idle]   all cases by default
#   BENCH_RUNS=5          runs per figure
#   BENCH_IDLE_SECONDS=125 length of the idle window
#   BENCH_SHAPES="dense deep"  map shapes of the shapes case (all by default)
#   BUILD_DIR=build-bench build folder; data and results go inside it
#   JOBS=6                parallel build jobs
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}

# nginx comes unpacked, without its service, when it is not installed.
scripts/install-deps.sh test libxerces-c-samples time curl strace gnuplot-nox python3
export KORVEL_NGINX=/usr/sbin/nginx
[[ -x $KORVEL_NGINX ]] || KORVEL_NGINX=$PWD/build/tools/nginx/usr/sbin/nginx

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_BENCH=ON \
  -DKORVEL_BUILD_DEMO=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"${JOBS:-6}" --target korvel-tessaly check_timer download_timer
exec /usr/bin/python3 bench/performance.py --build "$build" "$@"
