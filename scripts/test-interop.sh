#!/usr/bin/env bash
# The interoperability matrix: runs the program's cases (InteropMatrixTest)
# against nginx, Apache httpd, lighttpd, BusyBox httpd, Python's http.server,
# the Node static server http-server, Varnish in front of Apache, a scripted
# chunked server, http.server on ::1 only (by literal, and by name where the
# machine names ::1), nginx with gzip_static always, squid and tinyproxy as
# forward proxies, Caddy and a server whose header is 10 KB. Installs each server's Debian packages when missing
# (and http-server with npm under the build folder, at the version of
# tests/support/interop/package-lock.json), builds the tests, and runs the
# matrix. A server whose package cannot be installed is skipped with a line
# saying so; every other server must pass, and none may be left running.
#   BUILD_DIR=…  build folder (default: build)
#   JOBS=…       parallel build jobs (default: all cores)
source "$(dirname "$0")/lib/common.sh"
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

# Server name (as the test names it) and the Debian packages it needs.
servers=(
  "nginx:nginx-light"
  "apache:apache2"
  "lighttpd:lighttpd"
  "busybox:busybox"
  "python:python3"
  "node:nodejs"
  "varnish:varnish apache2"
  "chunked:python3"
  "ipv6_literal:python3"
  "ipv6_name:python3"
  "nginx_gzip_static:nginx-light"
  "squid:squid python3"
  "tinyproxy:tinyproxy python3"
  "caddy:caddy"
  "long_header:python3"
)

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo=sudo; fi

# Installing apache2, lighttpd, nginx or varnish starts their services where
# init scripts run; the tests start their own servers, so nothing may be
# started: a policy-rc.d that forbids it stands while this script installs.
if [[ ! -e /usr/sbin/policy-rc.d ]]; then
  printf '#!/bin/sh\n# Put here by scripts/test-interop.sh: no service starts.\nexit 101\n' |
    $sudo tee /usr/sbin/policy-rc.d >/dev/null
  $sudo chmod 755 /usr/sbin/policy-rc.d
  trap '$sudo rm -f /usr/sbin/policy-rc.d' EXIT
fi

export DEBIAN_FRONTEND=noninteractive
updated=0
declare -A unavailable=()
for entry in "${servers[@]}"; do
  for package in ${entry#*:}; do
    is_installed "$package" && continue
    [[ -n ${unavailable[$package]:-} ]] && continue
    if ((!updated)); then
      $sudo apt-get update -qq
      updated=1
    fi
    $sudo apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "$package" \
      >/dev/null || unavailable[$package]=1
  done
done

scripts/install-deps.sh
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON
fi
cmake --build "$build" -j"$jobs" --target korvel-tessaly driver_tests
build=$(cd "$build" && pwd)

# The Node static server, from the npm registry, pinned by the lock file.
node_dir=$build/interop/node
if is_installed nodejs && ! command -v npm >/dev/null; then
  is_installed npm || $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 npm >/dev/null || unavailable[npm]=1
fi
if command -v npm >/dev/null; then
  mkdir -p "$node_dir"
  cp tests/support/interop/package.json tests/support/interop/package-lock.json "$node_dir"/
  (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    unavailable[http-server]=1
else
  unavailable[npm]=1
fi

filter=""
for entry in "${servers[@]}"; do
  name=${entry%%:*}
  missing=""
  for package in ${entry#*:}; do
    [[ -n ${unavailable[$package]:-} ]] && missing+=" $package"
  done
  if [[ $name == node ]]; then
    for package in npm http-server; do
      [[ -n ${unavailable[$package]:-} ]] && missing+=" $package"
    done
  fi
  if [[ -n $missing ]]; then
    echo "interop: skipping $name: cannot install$missing"
    continue
  fi
  # Reaching ::1 by name needs a name for it (Debian's /etc/hosts has
  # "::1 localhost ip6-localhost ip6-loopback"; some containers have none).
  if [[ $name == ipv6_name ]] &&
     ! getent ahostsv6 localhost ip6-localhost ip6-loopback 2>/dev/null | grep -q '^::1 '; then
    echo "interop: skipping $name: no name of this machine resolves to ::1"
    continue
  fi
  filter+="${filter:+:}Servers/InteropMatrixTest.*/$name"
done
if [[ -z $filter ]]; then
  echo "interop: no server could be installed" >&2
  exit 1
fi

log=$build/interop/matrix.log
status=0
"$build/tests/driver_tests" --gtest_filter="$filter" 2>&1 | tee "$log" || status=1
# A server whose package is installed has no reason to skip.
if grep -q '^\[  SKIPPED \] ' "$log"; then
  echo "interop: a server was skipped although its package is installed" >&2
  status=1
fi
# Every server and whatever it started carries KORVEL_TEST_SERVER, naming a
# file in its state folder under interop/runs: what still runs with it was
# left behind.
leftovers=$(grep -lsz "^KORVEL_TEST_SERVER=$build/interop/runs/" /proc/[0-9]*/environ |
  cut -d/ -f3 || true)
if [[ -n $leftovers ]]; then
  echo "interop: server processes left running:" >&2
  ps -o pid,args -p "${leftovers//$'\n'/,}" >&2 || true
  kill -9 $leftovers 2>/dev/null || true
  status=1
fi
exit $status
