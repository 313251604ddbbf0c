#!/usr/bin/env bash
# Cross-builds the Windows programs (Release, no tests) with MinGW-w64.
#   scripts/build-windows.sh BUILD_DIR
# The Windows builds of the libraries are made once and kept in
# WINDOWS_DEPS_DIR (default: build-windows/deps, shared with the test pass).
# Afterwards `cmake --install BUILD_DIR --prefix DIR` puts every program
# (korvel-tessaly.exe, ...), config.xml with its empty maps folder, the Windows
# notes, the README, the licence and the notices at the top of DIR.
source "$(dirname "$0")/lib/common.sh"
build=${1:?usage: scripts/build-windows.sh BUILD_DIR}
scripts/install-deps.sh windows-build
deps=${WINDOWS_DEPS_DIR:-build-windows/deps}
scripts/windows-deps.sh "$deps"
deps=$(cd "$deps" && pwd)

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$deps/prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DBUILD_TESTING=OFF -DKORVEL_BUILD_DEMO=OFF -DKORVEL_BUILD_BENCH=OFF -DKORVEL_BUILD_FUZZ=OFF
cmake --build "$build" -j"${JOBS:-$(nproc)}"
