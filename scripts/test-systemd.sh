#!/usr/bin/env bash
# The Debian package under a real systemd: boots a minimal Debian 12 root with
# systemd-nspawn (its changes on a throw-away overlay), installs the built
# .deb there, serves the demo feed inside the container and sets up two game
# servers with the README's own commands (one map folder of the service's, one
# of the game server's user). Checks the maps in both folders, that the
# service wrote nowhere else, the journal and the last check in `systemctl
# status`; then a table of what an operator gets wrong, each of which must make
# `systemctl start` fail with the program's message in the journal at priority
# err and no restart; a failing feed that keeps the instance running and says
# so at priority err; `systemctl reload` with good and bad settings; `systemctl
# stop` during a slow download, which leaves no temporary file; the
# `systemd-analyze security` figure of both units; an upgrade to a rebuilt
# package of a higher version that restarts the running instance and keeps its
# maps, and a reinstall that keeps the enabled ones enabled; a removal that
# stops the running instance and keeps the settings, and a purge that leaves
# nothing. Needs root; as another user it only says so.
#   KORVEL_CI_ROOT=…  the Debian 12 root, made once and reused
#                     (default /var/cache/korvel-tessaly-ci/bookworm)
source "$(dirname "$0")/lib/common.sh"

if [[ $(id -u) -ne 0 ]]; then
  echo "test-systemd: skipped: booting a container needs root"
  exit 0
fi

# At most this exposure (systemd-analyze security, 0 to 10).
max_exposure=1.5

missing=()
command -v debootstrap >/dev/null || missing+=(debootstrap)
command -v systemd-nspawn >/dev/null || missing+=(systemd-container)
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# The package, and a rebuild of a higher version to upgrade to.
version=$(sed -n 's/^project(KorvelTessaly VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
KORVEL_DEB_VERSION=$version+rebuild1 PACKAGES=deb scripts/package.sh >/dev/null
upgrade=$PWD/build/packages/korvel-tessaly_${version}+rebuild1_$arch.deb
PACKAGES=deb scripts/package.sh >/dev/null
deb=$PWD/build/packages/korvel-tessaly_${version}_$arch.deb
[[ -f $deb && -f $upgrade ]] || fail "no $deb or $upgrade"

# The root holds the package's Depends, so that installing it inside needs no
# network. It is made once, outside the clone, and never changed afterwards
# (each run boots it under an overlay).
root=${KORVEL_CI_ROOT:-/var/cache/korvel-tessaly-ci/bookworm}
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
# A root made for another package list is made again.
include=systemd,systemd-sysv,dbus,python3,procps,libc6,libgcc-s1,libstdc++6,libxerces-c3.2,libssl3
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
cp "$deb" "$upgrade" "$scratch/ci/"
cp examples/demo/maps/* "$scratch/ci/feed/maps/"
# The feed of the demo maps, written by the feed host's tool of the package.
dpkg-deb -x "$deb" "$scratch/package"
"$scratch/package/usr/bin/korvel-tessaly-feed" build "$scratch/ci/feed/maps" \
  http://127.0.0.1:8080/maps -o "$scratch/ci/feed/feed.xml" >/dev/null
cp examples/demo/local/frost_keep.map "$scratch/ci/"
# A feed of one map that comes slowly: 1 KiB every 0.2 s of its 1 MiB, for
# at most 200 s (a stop must cut it short).
cat >"$scratch/ci/slow_server.py" <<'SERVER'
import http.server
import time

FEED = b"""<?xml version="1.0"?><rss version="2.0"><channel><title>slow</title>
<item><title>slow.map</title><link>http://127.0.0.1:8081/slow.map</link>
<version>1</version></item></channel></rss>"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        if self.path.startswith("/feed.xml"):
            self.send_header("Content-Length", str(len(FEED)))
            self.end_headers()
            self.wfile.write(FEED)
            return
        self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        self.wfile.write(b'<?xml version="1.0"?><map><meta></meta><data>')
        for _ in range(1000):
            self.wfile.write(b"x" * 1024)
            self.wfile.flush()
            time.sleep(0.2)


http.server.ThreadingHTTPServer(("127.0.0.1", 8081), Handler).serve_forever()
SERVER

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

apt_inside() {  # LOG ARGUMENTS...
  local log=$scratch/$1
  shift
  inside env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >"$log" 2>&1 ||
    fail "apt-get $*: $(cat "$log")"
}
apt_inside install.log install /mnt/ci/"$(basename "$deb")"
inside getent passwd korvel-tessaly >/dev/null || fail "no user korvel-tessaly"
inside getent group korvel-tessaly >/dev/null || fail "no group korvel-tessaly"
for unit in korvel-tessaly@game1.service korvel-tessaly.service; do
  # --man=no: the minimal root has no man; the package test checks the page.
  verdict=$(inside systemd-analyze verify --man=no "$unit" 2>&1) || fail "$unit: $verdict"
  [[ -z $verdict ]] || fail "systemd-analyze verify $unit: $verdict"
  [[ $(inside systemctl show -p Type --value "$unit") == notify ]] || fail "$unit is not Type=notify"
done

inside systemd-run --quiet --unit=feed --property=WorkingDirectory=/mnt/ci/feed \
  python3 -m http.server 8080 --bind 127.0.0.1
inside systemd-run --quiet --unit=slow-feed python3 /mnt/ci/slow_server.py
for port in 8080 8081; do
  for _ in $(seq 100); do
    inside python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/feed.xml')" \
      2>/dev/null && break
    sleep 0.1
  done
done

# The two game servers of the README, set up with its own commands (the feed
# address changed to the one served here). game2's user and his maps are
# there first: the folder in his home, an older frost_keep.map of his in it.
inside useradd --system --home-dir /home/game2 game2
inside install -d -o game2 -g game2 -m 0755 /home/game2 /home/game2/maps
inside install -o game2 -g game2 -m 0644 /mnt/ci/frost_keep.map /home/game2/maps/
setup=$(awk '/^## / {section = ($0 == "## Running it unattended")}
             section && /^```sh$/ {inside = 1; next} inside && /^```$/ {inside = 0; print "#"; next}
             inside' README.md |
  sed 's|http://maps.example.org/feed.php?server=\([0-9]*\)|http://127.0.0.1:8080/feed.xml?server=game\1|')
[[ $setup == *korvel-tessaly@game1* && $setup == *korvel-tessaly@game2* ]] ||
  fail "no set-up of game1 and game2 in the README's Running it unattended"
inside bash -euo pipefail -c "$setup" >"$scratch/setup.log" 2>&1 ||
  fail "the README's set-up: $(cat "$scratch/setup.log")"
declare -A maps=([game1]=/srv/game1/maps [game2]=/home/game2/maps)

stamp_of() { inside cat "$1" 2>/dev/null | stamp_in; }
expected_maps="dust_canyon.map:3 frost_keep.map:2 harbour_night.map:5 test_chamber.map:9"
for game in game1 game2; do
  for _ in $(seq 200); do
    done_maps=0
    for case in $expected_maps; do
      [[ $(stamp_of "${maps[$game]}/${case%:*}") == "${case#*:}" ]] && done_maps=$((done_maps + 1))
    done
    ((done_maps == 4)) && break
    sleep 0.1
  done
  for case in $expected_maps; do
    stamp=$(stamp_of "${maps[$game]}/${case%:*}")
    [[ $stamp == "${case#*:}" ]] ||
      fail "$game: ${case%:*} is stamped '$stamp', not ${case#*:}:"$'\n'"$(inside journalctl -u korvel-tessaly@$game -o cat)"
  done
  listed=$(inside ls -A "${maps[$game]}" | tr '\n' ' ')
  [[ $listed == "dust_canyon.map frost_keep.map harbour_night.map test_chamber.map " ]] ||
    fail "$game: the map folder holds: $listed"
  [[ $(inside ls -A "${maps[$game]%/maps}" | tr '\n' ' ') == "maps " ]] ||
    fail "$game: written beside maps/"
  [[ $(inside stat -c %G "${maps[$game]}/dust_canyon.map") == korvel-tessaly ]] ||
    fail "$game: a new map does not have the folder's group"
  [[ $(inside stat -c %a "${maps[$game]}/dust_canyon.map") == 640 ]] ||
    fail "$game: a new map is not 0640 (UMask=0027)"
done
[[ $(inside stat -c %a /home/game2/maps/frost_keep.map) == 664 ]] ||
  fail "game2's replaced map did not keep its permission bits"
inside id -nG game2 | grep -qw korvel-tessaly || fail "game2 is not in the group korvel-tessaly"

# The journal: the banner and the check's lines (journald drops the blank
# that ends "Checking RSS feed... " when the line goes on later), and the last
# check in `systemctl status`.
for game in game1 game2; do
  journal=$(inside journalctl -u korvel-tessaly@$game -o cat)
  for line in "Korvel Tessaly $version" "Feed: http://127.0.0.1:8080/feed.xml?server=$game" \
    "Map save path: ${maps[$game]}" "Updating every 300 seconds with a full update every 10 updates" \
    "Checking RSS feed..." "Downloading dust_canyon.map... Done" \
    "Downloading harbour_night.map... Done"; do
    grep -qxF -- "$line" <<<"$journal" || fail "$game: no line '$line' in the journal:"$'\n'"$journal"
  done
  expected="Updating frost_keep.map from version 1 to version 2... Done"
  [[ $game == game2 ]] || expected="Downloading frost_keep.map... Done"
  grep -qxF -- "$expected" <<<"$journal" || fail "$game: no line '$expected':"$'\n'"$journal"
  # A good check of a feed the host's tool wrote has nothing to warn of.
  warnings=$(inside journalctl -u korvel-tessaly@$game -p warning -o cat)
  [[ -z $warnings ]] || fail "$game: at priority warning or higher:"$'\n'"$warnings"
  [[ -z $(inside journalctl -u korvel-tessaly@$game -p err -o cat) ]] ||
    fail "$game: an error line after a good check"
  [[ $(inside systemctl show -p User --value korvel-tessaly@$game) == korvel-tessaly ]] ||
    fail "$game does not run as korvel-tessaly"
  for _ in $(seq 50); do
    status=$(inside systemctl show -p StatusText --value korvel-tessaly@$game)
    [[ $status == "Last check "* ]] && break
    sleep 0.1
  done
  [[ $status == "Last check "*"maps updated"*"next check"* ]] ||
    fail "$game: systemctl status does not show the last check: '$status'"
  inside systemctl status korvel-tessaly@$game | grep -qF "Status: \"Last check " ||
    fail "$game: no Status: line in systemctl status"
done

# Nothing written elsewhere: every file of the service's user is in the
# working folders or the map folders (the sandbox allows no other); game2's
# maps are the service's once replaced or new.
owned=$(inside find / -xdev -user korvel-tessaly | LC_ALL=C sort | grep -vx /var/lib/korvel-tessaly |
  tr '\n' ' ')
allowed=""
for game in game2 game1; do
  [[ $game == game1 ]] && allowed+="/srv/game1/maps "
  for map in dust_canyon.map frost_keep.map harbour_night.map test_chamber.map; do
    allowed+="${maps[$game]}/$map "
  done
done
allowed+="/var/lib/korvel-tessaly/game1 /var/lib/korvel-tessaly/game1/autoupdate.xml "
allowed+="/var/lib/korvel-tessaly/game2 /var/lib/korvel-tessaly/game2/autoupdate.xml "
[[ $owned == "$allowed" ]] || fail "files of korvel-tessaly: $owned"

# What an operator gets wrong. Each instance gets a drop-in as the README
# writes one, for its map folder, which exists and is the service's group's
# unless the case says otherwise; the settings are the case's. NAME|config.xml
# (empty: none, nor its folder)|what differs|a part of the program's message.
feed=http://127.0.0.1:8080/feed.xml
cases=(
  "malformed|<config><ur>$feed</url><savepath>/srv/malformed/maps</savepath></config>||config.xml: line 1: not well-formed XML"
  "nofolder|||the folder /etc/korvel-tessaly/nofolder does not exist"
  "nourl|<config><savepath>/srv/nourl/maps</savepath></config>||'url'"
  "https|<config><url>https://127.0.0.1/feed.xml</url><savepath>/srv/https/maps</savepath></config>||is not http:// followed by a host"
  "nosavepath|<config><url>$feed</url></config>|no map folder|/etc/korvel-tessaly/nosavepath/config.xml: "
  "oftenness|<config><url>$feed</url><savepath>/srv/oftenness/maps</savepath><frequency>30</frequency></config>||frequency"
  "unlisted|<config><url>$feed</url><savepath>/srv/unlisted/maps</savepath></config>|no drop-in|Cannot write to the save directory specified (/srv/unlisted/maps)"
  "missing|<config><url>$feed</url><savepath>/srv/missing/maps</savepath></config>|no map folder|Cannot write to the save directory specified (/srv/missing/maps)"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name config differs message <<<"$case"
  if [[ -n $config ]]; then
    inside install -d /etc/korvel-tessaly/$name
    inside sh -c "cat >/etc/korvel-tessaly/$name/config.xml" <<<"$config"
  fi
  if [[ $differs != "no map folder" ]]; then
    inside install -d -g korvel-tessaly -m 2775 /srv/$name/maps
  fi
  if [[ $differs != "no drop-in" ]]; then
    inside install -d /etc/systemd/system/korvel-tessaly@$name.service.d
    inside sh -c "printf '[Service]\nReadWritePaths=-/srv/$name/maps\n' \
      >/etc/systemd/system/korvel-tessaly@$name.service.d/maps.conf"
  fi
done
inside systemctl daemon-reload
# The unit for one server as shipped: the sample's save folder "maps" is not
# there, so it fails the same way.
cases+=("|||Cannot write to the save directory specified (maps)")
for case in "${cases[@]}"; do
  IFS='|' read -r name config differs message <<<"$case"
  unit=korvel-tessaly${name:+@$name}
  ! inside systemctl start "$unit" 2>/dev/null || fail "$unit: systemctl start succeeded"
  status=$(inside systemctl show -p ActiveState -p ExecMainStatus -p NRestarts "$unit" |
    LC_ALL=C sort | tr '\n' ' ')
  [[ $status == "ActiveState=failed ExecMainStatus=6 NRestarts=0 " ]] || fail "$unit: $status"
  inside journalctl -u "$unit" -p err -o cat | grep -qF -- "$message" ||
    fail "$unit: no '$message' at priority err in the journal:"$'\n'"$(inside journalctl -u "$unit" -o cat)"
done
# A folder in ReadWritePaths= without the README's "-" that does not exist:
# systemd cannot set up the sandbox, and does not try again every 30 s.
inside install -d /etc/korvel-tessaly/nodash /etc/systemd/system/korvel-tessaly@nodash.service.d
inside sh -c "echo '<config><url>$feed</url><savepath>/srv/nodash/maps</savepath></config>' \
  >/etc/korvel-tessaly/nodash/config.xml"
inside sh -c "printf '[Service]\nReadWritePaths=/srv/nodash/maps\n' \
  >/etc/systemd/system/korvel-tessaly@nodash.service.d/maps.conf"
inside systemctl daemon-reload
! inside systemctl start korvel-tessaly@nodash 2>/dev/null || fail "nodash: systemctl start succeeded"
status=$(inside systemctl show -p ActiveState -p ExecMainStatus -p NRestarts korvel-tessaly@nodash |
  LC_ALL=C sort | tr '\n' ' ')
[[ $status == "ActiveState=failed ExecMainStatus=226 NRestarts=0 " ]] || fail "nodash: $status"

# A feed that fails keeps the instance running (the next check may work) and
# says so at priority err, and in systemctl status.
inside install -d -o korvel-tessaly -g korvel-tessaly /srv/gone/maps
inside install -d /etc/korvel-tessaly/gone /etc/systemd/system/korvel-tessaly@gone.service.d
inside sh -c "echo '<config><url>http://127.0.0.1:8080/gone.xml</url><savepath>/srv/gone/maps</savepath><frequency>60</frequency></config>' \
  >/etc/korvel-tessaly/gone/config.xml"
inside sh -c "printf '[Service]\nReadWritePaths=-/srv/gone/maps\n' \
  >/etc/systemd/system/korvel-tessaly@gone.service.d/maps.conf"
inside systemctl daemon-reload
inside systemctl start korvel-tessaly@gone || fail "gone: systemctl start failed"
for _ in $(seq 100); do
  status=$(inside systemctl show -p StatusText --value korvel-tessaly@gone)
  [[ $status == "Last check "* ]] && break
  sleep 0.1
done
[[ $status == "Last check "*failed* ]] || fail "gone: systemctl status says '$status'"
[[ $(inside systemctl is-active korvel-tessaly@gone) == active ]] || fail "gone is not running"
inside journalctl -u korvel-tessaly@gone -p err -o cat | grep -qF "Error downloading RSS feed: 404" ||
  fail "gone: no 'Error downloading RSS feed: 404' at priority err:"$'\n'"$(inside journalctl -u korvel-tessaly@gone -o cat)"
inside systemctl stop korvel-tessaly@gone

# systemctl reload: good settings apply from the next check, in the same
# process; settings that fail their check are not taken.
pid=$(inside systemctl show -p MainPID --value korvel-tessaly@game1)
inside sed -i 's|server=game1<|server=game1-reloaded<|' /etc/korvel-tessaly/game1/config.xml
inside systemctl reload korvel-tessaly@game1 || fail "game1: systemctl reload failed"
for _ in $(seq 100); do
  inside journalctl -u feed -o cat | grep -qF "GET /feed.xml?server=game1-reloaded" && break
  sleep 0.1
done
inside journalctl -u feed -o cat | grep -qF "GET /feed.xml?server=game1-reloaded" ||
  fail "game1: the reloaded feed address was not asked:"$'\n'"$(inside journalctl -u korvel-tessaly@game1 -o cat)"
inside sh -c 'echo "<config><ur>broken</url>" >/etc/korvel-tessaly/game1/config.xml'
inside systemctl reload korvel-tessaly@game1 || fail "game1: systemctl reload failed"
for _ in $(seq 100); do
  [[ -n $(inside journalctl -u korvel-tessaly@game1 -p err -o cat) ]] && break
  sleep 0.1
done
[[ -n $(inside journalctl -u korvel-tessaly@game1 -p err -o cat) ]] ||
  fail "game1: settings that fail their check were taken without an error line"
[[ $(inside systemctl is-active korvel-tessaly@game1) == active &&
   $(inside systemctl show -p MainPID --value korvel-tessaly@game1) == "$pid" ]] ||
  fail "game1 did not go on with its settings after a bad reload"

# A stop during a slow download ends it at once, cleanly, and leaves no
# temporary file.
inside install -d -o korvel-tessaly -g korvel-tessaly /srv/slow/maps
inside install -d /etc/korvel-tessaly/slow /etc/systemd/system/korvel-tessaly@slow.service.d
inside sh -c "echo '<config><url>http://127.0.0.1:8081/feed.xml</url><savepath>/srv/slow/maps</savepath><frequency>60</frequency></config>' \
  >/etc/korvel-tessaly/slow/config.xml"
inside sh -c "printf '[Service]\nReadWritePaths=-/srv/slow/maps\n' \
  >/etc/systemd/system/korvel-tessaly@slow.service.d/maps.conf"
inside systemctl daemon-reload
inside systemctl start korvel-tessaly@slow || fail "slow: systemctl start failed"
temporary() { inside find /srv/slow/maps /var/lib/korvel-tessaly/slow -name '*.ktmp-*'; }
for _ in $(seq 200); do
  [[ -n $(temporary) ]] && break
  sleep 0.1
done
[[ -n $(temporary) ]] || fail "slow: no download in progress:"$'\n'"$(inside journalctl -u korvel-tessaly@slow -o cat)"
inside systemctl stop korvel-tessaly@slow
status=$(inside systemctl show -p ActiveState -p Result korvel-tessaly@slow | LC_ALL=C sort | tr '\n' ' ')
[[ $status == "ActiveState=inactive Result=success " ]] || fail "slow after stop: $status"
[[ -z $(temporary) ]] || fail "slow: the stop left $(temporary)"
[[ -z $(inside ls -A /srv/slow/maps) ]] || fail "slow: the stop left $(inside ls -A /srv/slow/maps)"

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

# An upgrade restarts the running instance with the new program and leaves
# the stopped one stopped; a reinstall restarts it again; both stay enabled;
# the maps stay as they were.
maps_before=$(inside ls -l --time-style=+%s /home/game2/maps)
pid=$(inside systemctl show -p MainPID --value korvel-tessaly@game2)
apt_inside upgrade.log install /mnt/ci/"$(basename "$upgrade")"
[[ $(inside dpkg-query -W -f='${Version}' korvel-tessaly) == "$version+rebuild1" ]] ||
  fail "the upgrade did not install $version+rebuild1"
for package_step in upgrade reinstall; do
  if [[ $package_step == reinstall ]]; then
    pid=$(inside systemctl show -p MainPID --value korvel-tessaly@game2)
    apt_inside reinstall.log install --reinstall /mnt/ci/"$(basename "$upgrade")"
  fi
  new_pid=$(inside systemctl show -p MainPID --value korvel-tessaly@game2)
  [[ $(inside systemctl is-active korvel-tessaly@game2) == active && $new_pid != 0 &&
     $new_pid != "$pid" ]] || fail "game2 was not restarted by the $package_step ($pid, $new_pid)"
  inside test "/proc/$new_pid/exe" -ef /usr/bin/korvel-tessaly ||
    fail "game2 does not run the installed program after the $package_step"
  [[ $(inside systemctl is-active korvel-tessaly@game1) == inactive ]] ||
    fail "the $package_step started the stopped game1"
  [[ $(inside systemctl is-enabled korvel-tessaly@game1 korvel-tessaly@game2 | tr '\n' ' ') == "enabled enabled " ]] ||
    fail "the $package_step did not keep game1 and game2 enabled"
done
[[ $(inside ls -l --time-style=+%s /home/game2/maps) == "$maps_before" ]] ||
  fail "the upgrade changed game2's maps:"$'\n'"$maps_before"$'\n'"$(inside ls -l --time-style=+%s /home/game2/maps)"

# Removal stops the instance still running and keeps every setting and
# working folder; the purge below takes them.
apt_inside remove.log remove korvel-tessaly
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

apt_inside purge.log purge korvel-tessaly
[[ -z $(inside systemctl list-units --all --plain --no-legend 'korvel-tessaly*') ]] ||
  fail "units left: $(inside systemctl list-units --all --plain --no-legend 'korvel-tessaly*')"
inside getent passwd korvel-tessaly >/dev/null || fail "the purge took the system user"
listing >"$scratch/after.txt"
diff "$scratch/before.txt" "$scratch/after.txt" >"$scratch/diff.txt" ||
  fail "the purge left or took files:"$'\n'"$(cat "$scratch/diff.txt")"

echo "test-systemd: two instances set up as the README says updated their maps under systemd;"\
  "${#cases[@]} bad settings failed their start with the program's message; reload, stop,"\
  "upgrade, reinstall, removal and purge did what they should"
