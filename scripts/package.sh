#!/usr/bin/env bash
# Builds the packages into build/packages/: the Debian package
# korvel-tessaly_VERSION_ARCH.deb and, once the Windows cross build is there
# (scripts/build-windows.sh), the zip korvel-tessaly-VERSION-win64.zip.
#   BUILD_DIR=…  build folder of the Debian package (default: build/deb)
#   PACKAGES=deb the Debian package alone
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package

out=$PWD/build/packages
mkdir -p "$out"

deb_build=${BUILD_DIR:-build/deb}
# Debian's hardening flags, as a Debian build would set them: _FORTIFY_SOURCE,
# the stack protector, and a read-only GOT bound at start (-z relro -z now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$deb_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKORVEL_BUILD_BENCH=OFF -DKORVEL_BUILD_FUZZ=OFF -DKORVEL_BUILD_DEMO=OFF -DKORVEL_SYSTEMD=ON \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DKORVEL_PACKAGE_DIR=$out"
cmake --build "$deb_build"
(cd "$deb_build" && cpack -G DEB)

if [[ ${PACKAGES:-} == deb ]]; then
  exit 0
fi
if [[ -f scripts/build-windows.sh ]]; then
  windows_build=build/windows-package
  scripts/build-windows.sh "$windows_build"
  cmake "$windows_build" "-DKORVEL_PACKAGE_DIR=$out" >/dev/null
  (cd "$windows_build" && cpack -G ZIP)
else
  echo "No Windows zip: scripts/build-windows.sh is not there yet."
fi
