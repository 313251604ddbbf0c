#!/usr/bin/env bash
# Builds the packages into build/packages/: the Debian package
# korvel-tessaly_VERSION_ARCH.deb, as Debian builds its own (debhelper,
# `dpkg-buildpackage -us -uc -b` on a copy of the source tree in build/deb),
# and when asked for, the Windows zip korvel-tessaly-VERSION-win64.zip.
#   PACKAGES=deb       the Debian package alone (the default)
#   PACKAGES="deb zip" both; PACKAGES=zip the zip alone (a Windows cross build)
#   KORVEL_DEB_VERSION=…  the Debian package's version instead of the one in
#                         debian/changelog (a rebuild, such as 1.1+rebuild1);
#                         it must start with the program's version
# The build's whole output goes to build/deb/build.log (shown when it fails);
# the console gets the steps and any compiler warning of the program's own.
source "$(dirname "$0")/lib/common.sh"

packages=${PACKAGES:-deb}
out=$PWD/build/packages
mkdir -p "$out"
version=$(sed -n 's/^project(KorvelTessaly VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

if [[ " $packages " == *" deb "* ]]; then
  scripts/install-deps.sh package
  deb_version=${KORVEL_DEB_VERSION:-$(dpkg-parsechangelog -S Version)}
  # A package that says one version while the program prints another would
  # mislead whoever reads `--version` after an upgrade.
  [[ $deb_version == "$version" || $deb_version == "$version"[+~-]* ]] ||
    fail "the Debian version $deb_version is not of the program's version $version (CMakeLists.txt)"

  # dpkg-buildpackage writes its packages beside the source folder and its
  # build files into it: a copy keeps both out of the clone.
  work=$PWD/build/deb
  source=$work/korvel-tessaly-$version
  rm -rf "$work"
  mkdir -p "$source"
  tar -c --exclude-vcs --exclude=./build --exclude="./build-*" --exclude=./demo . |
    tar -x -C "$source"
  if [[ -n ${KORVEL_DEB_VERSION:-} ]]; then
    { printf 'korvel-tessaly (%s) unstable; urgency=medium\n\n  * Rebuilt as %s.\n\n -- %s  %s\n\n' \
        "$deb_version" "$deb_version" "$(dpkg-parsechangelog -S Maintainer)" "$(date -R)"
      cat debian/changelog; } >"$source/debian/changelog"
  fi

  echo "package: building korvel-tessaly $deb_version with dpkg-buildpackage (log: $work/build.log)"
  (cd "$source" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -us -uc -b) \
    >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; fail "dpkg-buildpackage"; }
  grep -E '(warning|error):' "$work/build.log" >&2 || true
  deb=korvel-tessaly_${deb_version}_$(dpkg --print-architecture).deb
  [[ -f $work/$deb ]] || fail "dpkg-buildpackage made no $deb"
  cp "$work/$deb" "$out/"
  echo "package: $out/$deb"
fi

if [[ " $packages " == *" zip "* ]]; then
  windows_build=build/windows-package
  scripts/build-windows.sh "$windows_build"
  cmake "$windows_build" "-DKORVEL_PACKAGE_DIR=$out" >/dev/null
  (cd "$windows_build" && cpack -G ZIP)
  zip=$out/korvel-tessaly-$version-win64.zip
  # What a Windows user needs beside the programs: the sample's settings and
  # save folder, the texts, the licence and the notices the libraries ask for.
  listed=$(cmake -E tar tf "$zip" | sort)
  for file in korvel-tessaly.exe config.xml maps/ README-windows.txt README.txt LICENSE.txt \
    COPYRIGHT.txt xerces-c-LICENSE.txt xerces-c-NOTICE.txt; do
    grep -qx -- "$file" <<<"$listed" || fail "the zip holds no $file:"$'\n'"$listed"
  done
  # Each program carries its version resource.
  unpacked=$(mktemp -d)
  (cd "$unpacked" && cmake -E tar xf "$zip")
  for program in "$unpacked"/*.exe; do
    python3 - "$program" "$version" <<'CHECK' || fail "$(basename "$program") has no version resource of $version"
import sys
data = open(sys.argv[1], "rb").read()
wanted = "ProductVersion\0".encode("utf-16-le")
at = data.find(wanted)
sys.exit(at < 0 or data.find(sys.argv[2].encode("utf-16-le"), at, at + 64) < 0)
CHECK
  done
  rm -rf "$unpacked"
  echo "package: $zip"
fi
