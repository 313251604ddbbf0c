#!/usr/bin/env bash
# Builds the libraries the Windows program and its tests link, once per
# folder: Xerces-C 3.2.4 from Debian's source package (static, no network
# accessor, Windows transcoder), zlib from Debian's source package (static),
# GoogleTest from /usr/src/googletest, and the
# header-only cpp-httplib from Debian's source package.
#   scripts/windows-deps.sh DEPS_DIR
# Installs into DEPS_DIR/prefix; a later run with the libraries in place does nothing.
# The libraries' own build output (warnings of code that is not ours) goes to
# DEPS_DIR/LIBRARY.log, shown when the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
jobs=${JOBS:-$(nproc)}

# Debian's source packages through deb-src entries of their own, one for each
# Debian archive and suite the machine's apt sources name (asked of apt, so
# one-line and deb822 sources read alike), so those sources stay as they are.
fetchSource() {  # PACKAGE=VERSION FOLDER
  local apt=$deps/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Origin: Debian' 'Identifier: Packages' |
    sort -u | sed "s|^|deb-src [signed-by=$keyring] |; s|\$| main|" >"$apt/sources.list"
  [[ -s $apt/sources.list ]] ||
    { echo "windows-deps: apt names no Debian archive (run apt-get update)" >&2; exit 1; }
  local aptArgs=(-o "Dir::Etc::sourcelist=$apt/sources.list"
                 -o "Dir::Etc::sourceparts=$apt/sources.list.d"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  [[ -n $(ls "$apt/lists" 2>/dev/null | grep -v partial) ]] || apt-get "${aptArgs[@]}" update -qq
  rm -rf "$2"
  mkdir -p "$2"
  (cd "$2" && apt-get "${aptArgs[@]}" source -qq "$1")
}

# Runs COMMAND with its output appended to DEPS_DIR/LOG.
quietly() {  # LOG COMMAND...
  local log=$deps/$1
  shift
  "$@" >>"$log" 2>&1 || { tail -40 "$log" >&2; echo "windows-deps: failed: $* (log: $log)" >&2; exit 1; }
}

xercesSource() {
  [[ -n $(find "$deps/xerces-src" -mindepth 1 -maxdepth 1 -type d -name 'xerces-c-*' 2>/dev/null) ]] ||
    quietly xerces-c.log fetchSource xerces-c=3.2.4+debian-1 "$deps/xerces-src"
  find "$deps/xerces-src" -mindepth 1 -maxdepth 1 -type d -name 'xerces-c-*' | head -1
}

if [[ ! -f $prefix/lib/libxerces-c.a ]]; then
  echo "windows-deps: building Xerces-C 3.2.4 for Windows (log: $deps/xerces-c.log)"
  rm -f "$deps/xerces-c.log"
  rm -rf "$deps/xerces-src"
  source=$(xercesSource)
  quietly xerces-c.log cmake -S "$source" -B "$deps/xerces-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -Dnetwork=OFF -Dtranscoder=windows -Dmessage-loader=inmemory -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
  quietly xerces-c.log cmake --build "$deps/xerces-build" -j"$jobs" --target xerces-c
  # Only the library, headers and CMake package: the documentation is not in the source package.
  quietly xerces-c.log cmake --install "$deps/xerces-build/src"
fi

# Xerces-C's licence and notice, which go beside every program that links it.
if [[ ! -f $prefix/share/doc/xerces-c/NOTICE ]]; then
  source=$(xercesSource)
  install -D -m 644 "$source/LICENSE" "$prefix/share/doc/xerces-c/LICENSE"
  install -D -m 644 "$source/NOTICE" "$prefix/share/doc/xerces-c/NOTICE"
fi

# zlib, the release's own source (asked for by release: the security suite's
# index names files its archive does not hold), built static with its own
# configure for the MinGW compiler.
if [[ ! -f $prefix/lib/libz.a ]]; then
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  fetchSource "zlib/$release" "$deps/zlib-src"
  source=$(find "$deps/zlib-src" -mindepth 1 -maxdepth 1 -type d -name 'zlib-*' | head -1)
  (cd "$source" && CHOST=x86_64-w64-mingw32 ./configure --static --prefix="$prefix" >/dev/null &&
     make -j"$jobs" libz.a >/dev/null)
  install -D -m 644 "$source/libz.a" "$prefix/lib/libz.a"
  install -D -m 644 "$source/zlib.h" "$prefix/include/zlib.h"
  install -D -m 644 "$source/zconf.h" "$prefix/include/zconf.h"
fi

if [[ ! -f $prefix/lib/libgtest.a ]]; then
  echo "windows-deps: building GoogleTest for Windows (log: $deps/googletest.log)"
  rm -f "$deps/googletest.log"
  quietly googletest.log cmake -S /usr/src/googletest -B "$deps/gtest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF
  quietly googletest.log cmake --build "$deps/gtest-build" -j"$jobs"
  quietly googletest.log cmake --install "$deps/gtest-build"
fi

# cpp-httplib: Debian's header declares only and links a Linux library; its
# source package has the header-only form, which supports Winsock.
if [[ ! -f $prefix/include/httplib.h ]]; then
  version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
  quietly cpp-httplib.log fetchSource "cpp-httplib=$version" "$deps/httplib-src"
  header=$(find "$deps/httplib-src" -mindepth 2 -maxdepth 2 -name httplib.h | head -1)
  install -D -m 644 "$header" "$prefix/include/httplib.h"
fi
