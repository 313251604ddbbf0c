#!/usr/bin/env bash
# The README's install steps with the program's own dependencies alone (a
# compiler, CMake, Xerces-C, libcrypto): GoogleTest, pkg-config and Google Benchmark are
# hidden from CMake. Configure must build the program, name each part it leaves
# out with its Debian package, and stop when a part is asked for whose
# dependencies are missing; the installed tree must hold the program's files.
#   BUILD_DIR=…  build folder (default: build/minimal)
source "$(dirname "$0")/lib/common.sh"
# CMake's default generator, as the README's plain build uses it, needs make.
scripts/install-deps.sh program make

build=${BUILD_DIR:-build/minimal}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

expect_in() {  # FILE TEXT
  grep -qF -- "$2" "$1" || fail "no '$2' in:"$'\n'"$(cat "$1")"
}

rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${hide[@]}" | tee "$scratch/configure.log"
cmake --build "$build" -j"${JOBS:-$(nproc)}"
expect_in "$scratch/configure.log" "Leaving out the demo server: needs pkg-config (Debian package pkg-config), cpp-httplib (Debian package libcpp-httplib-dev)"
expect_in "$scratch/configure.log" "Leaving out the tests: needs GoogleTest (Debian package libgtest-dev)"
expect_in "$scratch/configure.log" "Leaving out the benchmarks: needs the tests (BUILD_TESTING), Google Benchmark (Debian package libbenchmark-dev)"
expect_in "$scratch/configure.log" "Leaving out the fuzz targets: needs clang as the compiler (Debian package clang"

# The program built runs: a config.xml without a url gets its message.
binary=$(cd "$build" && pwd)/korvel-tessaly
mkdir "$scratch/run"
echo '<config><frequency>0</frequency></config>' >"$scratch/run/config.xml"
(cd "$scratch/run" && timeout 60 "$binary" </dev/null) >"$scratch/run.log" 2>&1 ||
  fail "korvel-tessaly exited with $?"
expect_in "$scratch/run.log" "Your config file, config.xml does not contain a 'url' tag."

# The README's second step.
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/korvel-tessaly bin/korvel-tessaly-feed etc/korvel-tessaly/config.xml share/man/man1/korvel-tessaly.1.gz \
            lib/systemd/system/korvel-tessaly.service lib/systemd/system/korvel-tessaly@.service \
            lib/sysusers.d/korvel-tessaly.conf; do
  [[ -f $prefix/$file ]] || fail "cmake --install did not install $file"
done
expect_in "$prefix/lib/systemd/system/korvel-tessaly.service" \
  "ExecStart=$prefix/bin/korvel-tessaly --config-dir=$prefix/etc/korvel-tessaly --strict-exit"
expect_in "$prefix/lib/systemd/system/korvel-tessaly@.service" \
  "ExecStart=$prefix/bin/korvel-tessaly --config-dir=$prefix/etc/korvel-tessaly/%i --strict-exit"

# A part asked for without its dependencies stops configure, naming the package.
for case in "BUILD_TESTING:libgtest-dev" "KORVEL_BUILD_DEMO:libcpp-httplib-dev" \
            "KORVEL_BUILD_BENCH:libbenchmark-dev"; do
  switch=${case%%:*}
  if cmake -S . -B "$scratch/asked-$switch" "${hide[@]}" "-D$switch=ON" \
       >"$scratch/asked.log" 2>&1; then
    fail "configure with -D$switch=ON went through without its dependencies"
  fi
  expect_in "$scratch/asked.log" "$switch=ON, but"
  expect_in "$scratch/asked.log" "${case#*:}"
done
echo "test-minimal-build: the program builds, runs and installs with its own dependencies alone"
