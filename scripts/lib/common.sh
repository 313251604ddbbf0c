# Sourced first by the scripts in scripts/: the prologue they all run and the
# helpers several of them use.
#
#   source "$(dirname "$0")/lib/common.sh"
#
# Stops at the first failing command, unset variable or failing stage of a
# pipe, and works from the root of the repository.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

# fail TEXT...: "SCRIPT: FAILED: TEXT" on standard error (SCRIPT: the
# script's name without .sh), then exit 1.
fail() {
  echo "$(basename "$0" .sh): FAILED: $*" >&2
  exit 1
}

# is_installed PACKAGE: true when dpkg has PACKAGE installed.
is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# stamp_in: the stamp of the map on standard input, the text of its first
# version element with blanks and line ends left out; nothing (and false)
# when it has none.
stamp_in() { tr -d '\n ' | grep -o '<version>[^<]*</version>' | head -1 | sed 's/<[^>]*>//g'; }

# The fault campaign's scripts.

# build_campaign BUILD TARGET...: installs what the tests need and builds
# TARGETs in the folder BUILD (RelWithDebInfo, with the tests, whose folder
# holds the campaign's programs), quietly.
build_campaign() {
  local build=$1
  shift
  scripts/install-deps.sh test >/dev/null
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "$@" >/dev/null
}

# port_in FILE: the port a campaign server wrote into FILE (its --port-file),
# waited for up to 5 seconds; false when it did not come.
port_in() {
  local _
  for _ in $(seq 50); do [[ -s $1 ]] && break; sleep 0.1; done
  cat "$1"
}
