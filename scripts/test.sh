#!/usr/bin/env bash
# Installs what is missing, builds everything warning-free, and runs every test.
#   SANITIZE=1   clang build under AddressSanitizer and UndefinedBehaviorSanitizer,
#                with the fuzz targets built and run briefly as well.
#   TARGET=windows  cross-build for Windows with MinGW-w64 and run the tests
#                under Wine (default folder build-windows; the Windows builds of
#                the libraries are kept in WINDOWS_DEPS_DIR, default
#                build-windows/deps).
#   BUILD_DIR=…  build folder (default: build/test, or build/asan with SANITIZE=1).
#   JOBS=…       parallel build and test jobs (default: all cores).
source "$(dirname "$0")/lib/common.sh"
if [[ ${TARGET:-} == windows ]]; then
  scripts/install-deps.sh windows-test
elif [[ ${SANITIZE:-0} == 1 ]]; then
  scripts/install-deps.sh asan
else
  scripts/install-deps.sh test
fi

jobs=${JOBS:-$(nproc)}
args=(-G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON -DKORVEL_BUILD_BENCH=ON)
if [[ ${TARGET:-} == windows ]]; then
  build=${BUILD_DIR:-build-windows}
  deps=${WINDOWS_DEPS_DIR:-build-windows/deps}
  scripts/windows-deps.sh "$deps"
  deps=$(cd "$deps" && pwd)
  args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake"
         -DCMAKE_PREFIX_PATH="$deps/prefix"
         -DKORVEL_BUILD_BENCH=OFF -DKORVEL_BUILD_DEMO=OFF -DKORVEL_TEST_DRIVE=Z:)
  mkdir -p "$build"
  # The build already runs the test programs (to list their cases).
  source scripts/wine-session.sh
  startWineSession "$(cd "$build" && pwd)/wineprefix" "$(cd "$build" && pwd)/wine.log"
elif [[ ${SANITIZE:-0} == 1 ]]; then
  build=${BUILD_DIR:-build/asan}
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  args+=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DKORVEL_BUILD_FUZZ=ON
         "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags")
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  build=${BUILD_DIR:-build/test}
  args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
if [[ ${TARGET:-} != windows ]]; then
  # With a Windows build beside it, one test compares the output of both binaries.
  windows=${WINDOWS_BUILD_DIR:-build-windows}
  if [[ -f $windows/korvel-tessaly.exe && -x /usr/lib/wine/wine64 ]]; then
    windows=$(cd "$windows" && pwd)
    args+=(-DKORVEL_OTHER_BINARY="$windows/korvel-tessaly.exe"
           -DKORVEL_OTHER_LAUNCHER=/usr/lib/wine/wine64)
    source scripts/wine-session.sh
    startWineSession "$windows/wineprefix" "$windows/wine.log"
  else
    args+=(-DKORVEL_OTHER_BINARY= -DKORVEL_OTHER_LAUNCHER=)
  fi
fi

cmake -S . -B "$build" "${args[@]}"
rm -f "$build/wine-launch.log"
cmake --build "$build" -j"$jobs"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
if [[ -s $build/wine-launch.log ]]; then
  echo "Wine failed to start a test program $(wc -l <"$build/wine-launch.log") time(s); each was started again:"
  cat "$build/wine-launch.log"
fi
((status == 0)) || exit "$status"

if [[ ${SANITIZE:-0} == 1 ]]; then
  # A short smoke run of every fuzz target on its own seed corpus.
  for target in "$build"/fuzz/fuzz_*; do
    [[ -x $target ]] || continue
    corpus=$(mktemp -d)
    seeds="fuzz/corpus/$(basename "$target")"
    [[ -d $seeds ]] && cp -r "$seeds"/. "$corpus"/
    echo "fuzzing $(basename "$target") for 10 s"
    dict=()
    [[ -f fuzz/$(basename "$target").dict ]] && dict=("-dict=fuzz/$(basename "$target").dict")
    "$target" -max_total_time=10 "${dict[@]}" "$corpus" >"$corpus.log" 2>&1 \
      || { tail -50 "$corpus.log"; exit 1; }
    rm -rf "$corpus" "$corpus.log"
  done
fi
