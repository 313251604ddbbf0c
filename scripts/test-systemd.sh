#!/usr/bin/env bash
# The Debian package under a real systemd: boots a minimal Debian 12 root with
# systemd-nspawn (its changes on a throw-away overlay), installs the built
# .deb there, serves the demo feed inside the container and runs two
# instances as an operator sets them up (map folders of the service's group,
# one drop-in each), plus one with broken settings. Checks the maps in both
# folders, that the service wrote nowhere else, the journal, a clean
# `systemctl stop`, the `systemd-analyze security` figure of both units, a
# removal that stops the running instance and keeps the settings, and a purge
# that leaves nothing. Needs root; as another user it only says so.
#   KORVEL_CI_ROOT=…  the Debian 12 root, made once and reused
#                     (default /var/cache/korvel-tessaly-ci/bookworm)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "test-systemd: skipped: booting a container needs root"
  exit 0
fi

fail() {
  echo "test-systemd: FAILED: $*" >&2
  exit 1
}

# At most this exposure (systemd-analyze security, 0 to 10).
max_exposure=1.5

missing=()
command -v debootstrap >/dev/null || missing+=(debootstrap)
command -v systemd-nspawn >/dev/null || missing+=(systemd-container)
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

PACKAGES=deb scripts/package.sh >/dev/null
version=$(sed -n 's/^project(KorvelTessaly VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$PWD/build/packages/korvel-tessaly_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb"

# The root holds the package's Depends, so that installing it inside needs no
# network. It is made once, outside the clone, and never changed afterwards
# (each run boots it under an overlay).
root=${KORVEL_CI_ROOT:-/var/cache/korvel-tessaly-ci/bookworm}
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
# A root made for another package list is made again.
include=systemd,systemd-sysv,dbus,python3,procps,libc6,libgcc-s1,libstdc++6,libxerces-c3.2
if [[ $(cat "$root/.korvel-complete" 2>/dev/null) != "$include" ]]; then
  rm -rf "$root"
  # The mirror the machine's apt sources name (one-line or deb822 form).
  mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\) .*/\2/p' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
    2>/dev/null | grep -v security | head -1 || true)
  echo "test-systemd: making the Debian 12 root in $root from ${mirror:-deb.debian.org}"
  debootstrap --variant=minbase "--include=$include" bookworm "$root" \
    "${mirror:-http://deb.debian.org/debian}" >"$root.log" 2>&1 ||
    fail "debootstrap: $(tail -5 "$root.log")"
  echo "$include" >"$root/.korvel-complete"
fi
# Shared while it is booted: a run that must make it again waits.
flock -s 9

scratch=$(mktemp -d)
machine=korvel-ci-$$
nspawn=
leader=
cleanup() {
  if [[ -n $leader ]]; then
    nsenter -t "$leader" -a systemctl poweroff >/dev/null 2>&1 || true
  fi
  if [[ -n $nspawn ]]; then
    for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    kill "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# What the container sees in /mnt/ci: the package and the demo feed.
mkdir -p "$scratch/ci/feed/maps"
cp "$deb" "$scratch/ci/"
sed 's|@BASE@|http://127.0.0.1:8080|' examples/demo/feed.xml >"$scratch/ci/feed/feed.xml"
cp examples/demo/maps/* "$scratch/ci/feed/maps/"
cp examples/demo/local/frost_keep.map "$scratch/ci/"

# --volatile=overlay: the root stays as it is; every change goes to a tmpfs.
systemd-nspawn -D "$root" --volatile=overlay -b -M "$machine" --register=no --keep-unit \
  --private-network --console=passive --bind-ro="$scratch/ci:/mnt/ci" \
  >"$scratch/nspawn.log" 2>&1 &
nspawn=$!
inside() { nsenter -t "$leader" -a "$@"; }
# The container's systemd is the nspawn process's child; asked again on every
# round, as a helper process may stand there for a moment first.
state=
for _ in $(seq 1200); do
  leader=$(cat /proc/"$nspawn"/task/*/children 2>/dev/null | awk '{print $1; exit}') || true
  kill -0 "$nspawn" 2>/dev/null || fail "the container did not start: $(cat "$scratch/nspawn.log")"
  if [[ -n $leader ]]; then
    state=$(inside systemctl is-system-running 2>/dev/null) || true
    [[ $state == running || $state == degraded ]] && break
  fi
  sleep 0.1
done
[[ $state == running || $state == degraded ]] ||
  fail "the container's systemd is '$state':"$'\n'"$(tail -20 "$scratch/nspawn.log")"

# What stands before the package comes, to compare with what stays after the purge.
listing() {
  inside find / -xdev \( -path /proc -o -path /sys -o -path /run -o -path /tmp \
    -o -path /var/log -o -path /var/cache -o -path /var/lib/dpkg -o -path /var/lib/apt \
    -o -path /var/lib/systemd -o -path /srv -o -path /home -o -path /mnt \) -prune -o -print |
    LC_ALL=C sort
}
listing >"$scratch/before.txt"

inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /mnt/ci/"$(basename "$deb")" \
  >"$scratch/install.log" 2>&1 || fail "apt-get install: $(cat "$scratch/install.log")"
inside getent passwd korvel-tessaly >/dev/null || fail "no user korvel-tessaly"
inside getent group korvel-tessaly >/dev/null || fail "no group korvel-tessaly"
for unit in korvel-tessaly@game1.service korvel-tessaly.service; do
  # --man=no: the minimal root has no man; the package test checks the page.
  verdict=$(inside systemd-analyze verify --man=no "$unit" 2>&1) || fail "$unit: $verdict"
  [[ -z $verdict ]] || fail "systemd-analyze verify $unit: $verdict"
done

inside systemd-run --quiet --unit=feed --property=WorkingDirectory=/mnt/ci/feed \
  python3 -m http.server 8080 --bind 127.0.0.1
for _ in $(seq 100); do
  inside python3 -c 'import urllib.request; urllib.request.urlopen("http://127.0.0.1:8080/feed.xml")' \
    2>/dev/null && break
  sleep 0.1
done

# Two game servers set up as the README says: each map folder belongs to the
# game server, with the service's group allowed to write it and its maps
# (setgid, so new maps get that group); one drop-in per instance names its folder, and the one
# under /home also opens /home read-only. game1 already has an older
# frost_keep.map of the game server's.
declare -A base=([game1]=/srv/game1 [game2]=/home/game2)
declare -A extra=([game1]="" [game2]="ProtectHome=read-only\n")
inside useradd --system gameserver
for game in game1 game2; do
  inside install -d -o gameserver -g gameserver -m 0755 "${base[$game]}" "${base[$game]}/maps"
  inside chgrp korvel-tessaly "${base[$game]}/maps"
  inside chmod 2775 "${base[$game]}/maps"
  inside install -d /etc/korvel-tessaly/$game /etc/systemd/system/korvel-tessaly@$game.service.d
  inside sh -c "cat >/etc/korvel-tessaly/$game/config.xml" <<CONFIG
<config>
  <url>http://127.0.0.1:8080/feed.xml?server=$game</url>
  <savepath>${base[$game]}/maps</savepath>
  <frequency>60</frequency>
  <ignore><map>test_chamber.map</map></ignore>
</config>
CONFIG
  inside sh -c "printf '[Service]\nReadWritePaths=${base[$game]}/maps\n${extra[$game]}' \
    >/etc/systemd/system/korvel-tessaly@$game.service.d/maps.conf"
done
# Its maps are the group's to write too, as the README says (a map the
# service may not write is not replaced).
inside install -o gameserver -g korvel-tessaly -m 0664 /mnt/ci/frost_keep.map /srv/game1/maps/
# Settings that are refused: the unit fails once, with status 6, and is not restarted.
inside install -d /etc/korvel-tessaly/broken
inside sh -c 'echo "<config><frequency>60</frequency></config>" >/etc/korvel-tessaly/broken/config.xml'
inside systemctl daemon-reload
inside systemctl enable --quiet --now korvel-tessaly@game1 korvel-tessaly@game2
inside systemctl start korvel-tessaly@broken || true
# The unit for one server as shipped: the sample's save folder "maps" is not
# there, so it fails the same way instead of restarting every 30 s.
inside systemctl start korvel-tessaly || true

stamp_of() {
  inside cat "$1" 2>/dev/null | tr -d '\n ' | grep -o '<version>[^<]*</version>' | head -1 |
    sed 's/<[^>]*>//g'
}
expected_maps="dust_canyon.map:3 frost_keep.map:2 harbour_night.map:5"
for game in game1 game2; do
  for _ in $(seq 200); do
    done_maps=0
    for case in $expected_maps; do
      [[ $(stamp_of "${base[$game]}/maps/${case%:*}") == "${case#*:}" ]] && done_maps=$((done_maps + 1))
    done
    ((done_maps == 3)) && break
    sleep 0.1
  done
  for case in $expected_maps; do
    stamp=$(stamp_of "${base[$game]}/maps/${case%:*}")
    [[ $stamp == "${case#*:}" ]] ||
      fail "$game: ${case%:*} is stamped '$stamp', not ${case#*:}:"$'\n'"$(inside journalctl -u korvel-tessaly@$game -o cat)"
  done
  listed=$(inside ls -A "${base[$game]}/maps" | tr '\n' ' ')
  [[ $listed == "dust_canyon.map frost_keep.map harbour_night.map " ]] ||
    fail "$game: the map folder holds: $listed"
  [[ $(inside ls -A "${base[$game]}" | tr '\n' ' ') == "maps " ]] ||
    fail "$game: written beside maps/"
  [[ $(inside stat -c %G "${base[$game]}/maps/dust_canyon.map") == korvel-tessaly ]] ||
    fail "$game: a new map does not have the folder's group"
  [[ $(inside stat -c %a "${base[$game]}/maps/dust_canyon.map") == 640 ]] ||
    fail "$game: a new map is not 0640 (UMask=0027)"
done
[[ $(inside stat -c %a /srv/game1/maps/frost_keep.map) == 664 ]] ||
  fail "the replaced map did not keep its permission bits"

# The journal: the banner and the check's lines (journald drops the blank
# that ends "Checking RSS feed... " when the line goes on later).
for game in game1 game2; do
  journal=$(inside journalctl -u korvel-tessaly@$game -o cat)
  for line in "Korvel Tessaly $version" "Feed: http://127.0.0.1:8080/feed.xml?server=$game" \
    "Map save path: ${base[$game]}/maps" "Updating every 60 seconds with a full update every 10 updates" \
    "Checking RSS feed..." "Downloading dust_canyon.map... Done" \
    "Downloading harbour_night.map... Done"; do
    grep -qxF -- "$line" <<<"$journal" || fail "$game: no line '$line' in the journal:"$'\n'"$journal"
  done
  expected="Updating frost_keep.map from version 1 to version 2... Done"
  [[ $game == game1 ]] || expected="Downloading frost_keep.map... Done"
  grep -qxF -- "$expected" <<<"$journal" || fail "$game: no line '$expected':"$'\n'"$journal"
  [[ $(inside systemctl show -p User --value korvel-tessaly@$game) == korvel-tessaly ]] ||
    fail "$game does not run as korvel-tessaly"
done

# Nothing written elsewhere: every file of the service's user is in its
# working folders (the one-server unit owns their parent) or the map folders
# (the sandbox allows no other).
owned=$(inside find / -xdev -user korvel-tessaly | LC_ALL=C sort | tr '\n' ' ')
allowed="/home/game2/maps/dust_canyon.map /home/game2/maps/frost_keep.map "
allowed+="/home/game2/maps/harbour_night.map /srv/game1/maps/dust_canyon.map "
allowed+="/srv/game1/maps/frost_keep.map /srv/game1/maps/harbour_night.map "
allowed+="/var/lib/korvel-tessaly /var/lib/korvel-tessaly/broken /var/lib/korvel-tessaly/game1 "
allowed+="/var/lib/korvel-tessaly/game1/autoupdate.xml /var/lib/korvel-tessaly/game2 "
allowed+="/var/lib/korvel-tessaly/game2/autoupdate.xml "
[[ $owned == "$allowed" ]] || fail "files of korvel-tessaly: $owned"

# The broken instance and the shipped unit failed once with NOTCONFIGURED
# and stay down, their message in the journal.
sleep 1
declare -A message=(
  [korvel-tessaly@broken]="Your config file, config.xml does not contain a 'url' tag."
  [korvel-tessaly]="Cannot write to the save directory specified (maps)."
)
for unit in korvel-tessaly@broken korvel-tessaly; do
  status=$(inside systemctl show -p ActiveState -p ExecMainStatus -p NRestarts "$unit" |
    LC_ALL=C sort | tr '\n' ' ')
  [[ $status == "ActiveState=failed ExecMainStatus=6 NRestarts=0 " ]] || fail "$unit: $status"
  inside journalctl -u "$unit" -o cat | grep -qF "${message[$unit]}" ||
    fail "$unit: no '${message[$unit]}' in the journal"
done

for unit in korvel-tessaly@game1.service korvel-tessaly.service; do
  exposure=$(inside systemd-analyze security "$unit" 2>&1 | sed -n 's/.*Overall exposure level.*: \([0-9.]*\).*/\1/p')
  [[ -n $exposure ]] || fail "no exposure figure for $unit"
  awk -v e="$exposure" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }' ||
    fail "$unit: exposure $exposure is above $max_exposure"
  echo "test-systemd: $unit: exposure $exposure"
done

# A stop ends a poller cleanly: inactive, not failed.
inside systemctl stop korvel-tessaly@game1
status=$(inside systemctl show -p ActiveState -p Result korvel-tessaly@game1 | LC_ALL=C sort |
  tr '\n' ' ')
[[ $status == "ActiveState=inactive Result=success " ]] || fail "game1 after stop: $status"
[[ $(inside systemctl is-active korvel-tessaly@game2) == active ]] || fail "game2 is not running"

# Removal stops the instance still running and keeps every setting and
# working folder; the purge below takes them.
inside env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq korvel-tessaly \
  >"$scratch/remove.log" 2>&1 || fail "apt-get remove: $(cat "$scratch/remove.log")"
[[ -z $(inside find /proc -mindepth 1 -maxdepth 1 -user korvel-tessaly) ]] ||
  fail "a korvel-tessaly process outlived the removal"
status=$(inside systemctl show -p ActiveState -p Result korvel-tessaly@game2 | LC_ALL=C sort |
  tr '\n' ' ')
[[ $status == "ActiveState=inactive Result=success " ]] || fail "game2 after the removal: $status"
for kept in /etc/korvel-tessaly/config.xml /etc/korvel-tessaly/game1/config.xml \
  /etc/systemd/system/korvel-tessaly@game2.service.d/maps.conf \
  /var/lib/korvel-tessaly/game2/autoupdate.xml; do
  inside test -f "$kept" || fail "the removal took $kept"
done
[[ $(inside dpkg-query -W -f='${Status}' korvel-tessaly) == "deinstall ok config-files" ]] ||
  fail "dpkg does not keep the configuration after the removal"

inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq korvel-tessaly \
  >"$scratch/purge.log" 2>&1 || fail "apt-get purge: $(cat "$scratch/purge.log")"
[[ -z $(inside systemctl list-units --all --plain --no-legend 'korvel-tessaly*') ]] ||
  fail "units left: $(inside systemctl list-units --all --plain --no-legend 'korvel-tessaly*')"
inside getent passwd korvel-tessaly >/dev/null || fail "the purge took the system user"
listing >"$scratch/after.txt"
diff "$scratch/before.txt" "$scratch/after.txt" >"$scratch/diff.txt" ||
  fail "the purge left or took files:"$'\n'"$(cat "$scratch/diff.txt")"

echo "test-systemd: two instances updated their maps under systemd, stopped cleanly, were"\
  "removed and purged"
