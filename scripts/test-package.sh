#!/usr/bin/env bash
# Builds the Debian package, checks what it holds, installs it on this machine
# with apt-get, runs the installed /usr/bin/korvel-tessaly once against the demo
# feed served on 127.0.0.1, then purges the package and checks that nothing of
# it is left. Installing needs root: as another user it only says so.
source "$(dirname "$0")/lib/common.sh"

if [[ $(id -u) -ne 0 ]]; then
  echo "test-package: skipped: installing a package needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' korvel-tessaly 2>/dev/null | grep -q installed; then
  echo "test-package: korvel-tessaly is installed already; remove it first" >&2
  exit 1
fi

# The Debian package alone: the Windows zip is not installed here.
PACKAGES=deb scripts/package.sh
version=$(sed -n 's/^project(KorvelTessaly VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$PWD/build/packages/korvel-tessaly_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb"

# Exactly these files, nothing from the build or the tests.
files=(
  /etc/korvel-tessaly/config.xml
  /lib/systemd/system/korvel-tessaly.service
  /lib/systemd/system/korvel-tessaly@.service
  /usr/bin/korvel-tessaly
  /usr/bin/korvel-tessaly-feed
  /usr/lib/sysusers.d/korvel-tessaly.conf
  /usr/share/doc/korvel-tessaly/changelog.gz
  /usr/share/doc/korvel-tessaly/copyright
  /usr/share/doc/korvel-tessaly/examples/config.xml
  /usr/share/lintian/overrides/korvel-tessaly
  /usr/share/man/man1/korvel-tessaly-feed.1.gz
  /usr/share/man/man1/korvel-tessaly.1.gz
)
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' | sort)
[[ $listed == "$(printf '%s\n' "${files[@]}")" ]] ||
  fail "the package holds other files than expected:"$'\n'"$listed"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libxerces-c3.2* ]] || fail "Depends does not name libxerces-c3.2: $depends"
[[ $(dpkg-deb -f "$deb" Depends) == *systemd-sysusers* ]] || fail "Depends names no sysusers"
[[ $(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles) == /etc/korvel-tessaly/config.xml ]] ||
  fail "the sample settings are not a conffile"
# package.sh installed lintian (and with it man-db). Every tag but the ones
# explained in the package's lintian overrides.
tags=$(lintian --pedantic -I "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[[ -z $tags ]] || fail "lintian:"$'\n'"$tags"

# A server that answers for the demo feed, and the installed program.
scripts/install-deps.sh demo
server_build=build/package-test
cmake -S . -B "$server_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKORVEL_BUILD_BENCH=OFF -DKORVEL_BUILD_FUZZ=OFF -DKORVEL_BUILD_DEMO=ON >/dev/null
cmake --build "$server_build" --target korvel-demo-server >/dev/null

scratch=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 \
    korvel-tessaly >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb"
for file in "${files[@]}"; do
  [[ -f $file ]] || fail "$file was not installed"
done
[[ -x /usr/bin/korvel-tessaly ]] || fail "/usr/bin/korvel-tessaly is not executable"
grep -qx 'ExecStart=/usr/bin/korvel-tessaly --config-dir=/etc/korvel-tessaly --strict-exit' \
  /lib/systemd/system/korvel-tessaly.service ||
  fail "the unit does not start /usr/bin/korvel-tessaly"
getent passwd korvel-tessaly >/dev/null || fail "no user korvel-tessaly after the install"
[[ $(man -w korvel-tessaly) == /usr/share/man/man1/korvel-tessaly.1.gz ]] ||
  fail "man does not find korvel-tessaly(1)"
warnings=$(MANWIDTH=80 man --warnings -l /usr/share/man/man1/korvel-tessaly.1.gz 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns about korvel-tessaly(1): $warnings"

mkdir "$scratch/maps" "$scratch/site"
cp examples/demo/local/frost_keep.map "$scratch/maps/"
# The demo feed, written by the installed host's tool; the server puts its
# address in place of @BASE@.
cp -r examples/demo/maps "$scratch/site/maps"
/usr/bin/korvel-tessaly-feed build "$scratch/site/maps" "@BASE@/maps" -o "$scratch/site/feed.xml" ||
  fail "korvel-tessaly-feed build exited with $?"
/usr/bin/korvel-tessaly-feed check "$scratch/site/feed.xml" --maps "$scratch/site/maps" >/dev/null ||
  fail "korvel-tessaly-feed check finds problems in the feed it built"
"$server_build/examples/korvel-demo-server" "$scratch/site" "$scratch/port" 2>"$scratch/server.log" &
server=$!
for _ in $(seq 200); do [[ -s $scratch/port ]] && break; sleep 0.05; done
[[ -s $scratch/port ]] || fail "the demo server did not start: $(cat "$scratch/server.log")"
cat >"$scratch/config.xml" <<CONFIG
<config>
  <url>http://127.0.0.1:$(cat "$scratch/port")/feed.xml?server=package</url>
  <savepath>maps</savepath>
  <frequency>0</frequency>
  <ignore><map>test_chamber.map</map></ignore>
</config>
CONFIG

run() {
  (cd "$scratch" && /usr/bin/korvel-tessaly </dev/null) >"$scratch/out.txt" 2>&1 ||
    fail "korvel-tessaly exited with $?: $(cat "$scratch/out.txt")"
}
expect_line() {
  grep -qxF -- "$1" "$scratch/out.txt" || fail "no line '$1' in:"$'\n'"$(cat "$scratch/out.txt")"
}
stamp_of() { stamp_in <"$scratch/maps/$1"; }

run
expect_line "Checking RSS feed... "
expect_line "Downloading dust_canyon.map... Done"
expect_line "Updating frost_keep.map from version 1 to version 2... Done"
expect_line "Downloading harbour_night.map... Done"
for case in dust_canyon.map:3 frost_keep.map:2 harbour_night.map:5; do
  map=${case%:*}
  [[ $(stamp_of "$map") == "${case#*:}" ]] ||
    fail "$map is stamped '$(stamp_of "$map")', not ${case#*:}"
done
[[ ! -e $scratch/maps/test_chamber.map ]] || fail "the ignored map was downloaded"
[[ -f $scratch/autoupdate.xml ]] || fail "no autoupdate.xml"
# The second run fetches nothing.
run
expect_line "Checking RSS feed... All maps up to date!"
! grep -q 'Done$' "$scratch/out.txt" || fail "the second run downloaded again:"$'\n'"$(cat "$scratch/out.txt")"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 korvel-tessaly
for file in "${files[@]}" /etc/korvel-tessaly /var/lib/korvel-tessaly; do
  [[ ! -e $file ]] || fail "$file is still there after the purge"
done
! dpkg-query -W -f='${Status}' korvel-tessaly 2>/dev/null | grep -q installed ||
  fail "dpkg still lists korvel-tessaly"
echo "test-package: the package installs, updates the demo maps and purges cleanly"
