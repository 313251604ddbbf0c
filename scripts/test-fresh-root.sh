#!/usr/bin/env bash
# The first hour on a fresh machine: in a bare Debian 12 root (debootstrap's
# minbase and git, nothing else) a clean clone of this repository runs, as root
# in a chroot, the README's two commands exactly as written; then, in another
# copy of the bare root, the README's plain build and install steps,
# scripts/test-minimal-build.sh and scripts/test-package.sh. Checks that the
# demo's output starts with its own lines and that nothing installs a system
# service. Prints how long each step took.
#   CI_CACHE=/var/cache/korvel-tessaly-ci  where the bare root is kept between
#                                          runs (made when missing); each run
#                                          works in copies of it
#   JOBS=…                                 parallel jobs inside the root
# Needs root (debootstrap, chroot, mount).
source "$(dirname "$0")/lib/common.sh"
repo=$PWD

if [[ $(id -u) -ne 0 ]]; then
  echo "test-fresh-root: needs root (debootstrap, chroot, mount)" >&2
  exit 1
fi
scripts/install-deps.sh debootstrap

cache=${CI_CACHE:-/var/cache/korvel-tessaly-ci}
pristine=$cache/fresh-root/bookworm-minbase
work=$cache/fresh-root/run
mounted=()

step_start=$SECONDS
step() {  # TEXT
  echo "test-fresh-root: $* ($((SECONDS - step_start)) s so far)"
}

unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount "${mounted[index]}" 2>/dev/null || umount --lazy "${mounted[index]}" || true
  done
  mounted=()
}
trap unmount_all EXIT

# The machine's own Debian mirror, as apt names it (one-line or deb822 sources alike).
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' \
           "Release: $codename" 'Identifier: Packages' | head -1)
[[ -n $mirror ]] || fail "apt names no Debian mirror for $codename"

if [[ ! -f $pristine/.complete ]]; then
  step "making the bare root $pristine from $mirror"
  rm -rf --one-file-system "$pristine"
  mkdir -p "$cache/fresh-root"
  debootstrap --variant=minbase --include=git "$codename" "$pristine" "$mirror" \
    >"$cache/fresh-root/debootstrap.log" 2>&1 || { tail -30 "$cache/fresh-root/debootstrap.log"; fail "debootstrap"; }
  # As on an installed machine: localhost has a name, and apt knows its archive.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$pristine/etc/hosts"
  chroot "$pristine" apt-get update -qq >>"$cache/fresh-root/debootstrap.log" 2>&1 ||
    { tail -30 "$cache/fresh-root/debootstrap.log"; fail "apt-get update in the bare root"; }
  chroot "$pristine" apt-get clean
  touch "$pristine/.complete"
fi

# A fresh copy of the bare root with a clean clone of the committed tree in
# /root/korvel-tessaly, and the kernel's file systems mounted.
make_root() {  # NAME
  local root=$work/$1
  # Mounts a killed run left behind go first; --one-file-system keeps rm out of any other.
  findmnt -rn -o TARGET | { grep "^$root/" || true; } | sort -r | xargs -r -n1 umount --lazy
  rm -rf --one-file-system "$root"
  mkdir -p "$work"
  cp -a "$pristine" "$root"
  rm "$root/.complete"
  # The network's own settings, as a machine installed on it has them: its
  # name server, and the certificates it trusts (npm fetches over https, and a
  # network may vouch for the registry with a CA of its own).
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  if [[ -f /etc/ssl/certs/ca-certificates.crt ]]; then
    mkdir -p "$root/etc/ssl/certs" "$root/usr/local/share/ca-certificates"
    cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
    cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null ||
      true
    echo "cafile=/etc/ssl/certs/ca-certificates.crt" >"$root/etc/npmrc"
  fi
  git clone --quiet --no-hardlinks --no-checkout "$repo" "$root/root/korvel-tessaly"
  git -C "$root/root/korvel-tessaly" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --bind /dev "$root/dev" && mounted+=("$root/dev")
  mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
  mount -t tmpfs tmpfs "$root/tmp" && mounted+=("$root/tmp")
}
# Runs COMMANDS with bash in the clone, as root, with a clean environment.
in_root() {  # NAME COMMANDS LOG
  local root=$work/$1
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 ${JOBS:+JOBS=$JOBS} bash -euo pipefail -c "cd /root/korvel-tessaly && $2" \
    </dev/null >"$3" 2>&1
}
# What could start at boot or on demand: units, their links, init scripts.
# procps comes with cmake: its init script only loads sysctl settings at boot.
services() {  # NAME
  local root=$work/$1
  (cd "$root" && find etc/systemd/system etc/init.d etc/rc?.d lib/systemd/system usr/lib/systemd/system \
     \( -name '*.service' -o -name '*.socket' -o -name '*.timer' -o -path 'etc/init.d/*' \
        -o -path 'etc/rc?.d/*' \) ! -name '*procps' 2>/dev/null | sort)
}

# The README's set-up: its first sh block, line by line as written.
readme_commands=$(awk '/^```sh$/ {inside = 1; next} inside && /^```$/ {exit} inside' README.md)
[[ -n $readme_commands ]] || fail "no sh block at the top of README.md"

make_root commands
before=$(services commands)
logs=$work/logs
rm -rf "$logs"
mkdir -p "$logs"
index=0
while IFS= read -r command; do
  index=$((index + 1))
  step "running '$command'"
  in_root commands "$command" "$logs/command-$index.log" ||
    { tail -50 "$logs/command-$index.log"; fail "'$command' failed (log: $logs/command-$index.log)"; }
  after=$(services commands)
  [[ $after == "$before" ]] ||
    fail "'$command' installed a service:"$'\n'"$(comm -13 <(echo "$before") <(echo "$after"))"
  if [[ $command == ./scripts/demo.sh* ]]; then
    # Its own lines first: the set-up says what it installs in one line, and
    # nothing of apt's or dpkg's follows.
    head -1 "$logs/command-$index.log" | grep -q '^== ' ||
      fail "the demo's output does not start with its own lines:"$'\n'"$(head -5 "$logs/command-$index.log")"
    ! grep -qE '^(Selecting|Preparing to unpack|Unpacking|Setting up|Processing triggers|Get:|debconf)' \
      "$logs/command-$index.log" || fail "apt's or dpkg's output in the demo's"
    # Its second run fetches nothing.
    sed -n '/^== Second run:/,$p' "$logs/command-$index.log" >"$logs/second-run.log"
    grep -qx 'Checking RSS feed... All maps up to date!' \
      "$logs/second-run.log" && ! grep -q 'Done$' "$logs/second-run.log" ||
      fail "the demo's second run did not find every map up to date"
  fi
done <<<"$readme_commands"
unmount_all

# The plain build and its install, from the README's Installing section, in a
# bare root of their own: they need nothing the commands above installed.
make_root install
plain=$(awk '/^## Installing$/ {section = 1; next} section && /^```sh$/ {inside = 1; next}
             inside && /^```$/ {exit} inside' README.md)
[[ -n $plain ]] || fail "no sh block in README's Installing section"
step "running the README's plain build and install"
in_root install "$plain" "$logs/install.log" || { tail -50 "$logs/install.log"; fail "the plain build"; }
[[ -x $work/install/usr/local/bin/korvel-tessaly ]] || fail "no /usr/local/bin/korvel-tessaly"
[[ -f $work/install/usr/local/share/man/man1/korvel-tessaly.1.gz ]] || fail "no man page installed"
built=$(cd "$work/install/root/korvel-tessaly/build/release" && find . -type f -perm -u+x -name '*tests' | head -1)
[[ -z $built ]] || fail "the plain build built tests: $built"
in_root install "cd /tmp && echo '<c><frequency>0</frequency></c>' >config.xml && korvel-tessaly" \
  "$logs/installed-run.log" || fail "the installed program failed"
grep -q "does not contain a 'url' tag" "$logs/installed-run.log" || fail "the installed program did not run"
# The package test installs to /usr: the copy in /usr/local goes first, so
# that man finds the package's page.
in_root install 'xargs rm -v <build/release/install_manifest.txt' "$logs/uninstall.log" ||
  fail "removing the plain install"

for script in scripts/test-minimal-build.sh scripts/test-package.sh; do
  step "running $script"
  log=$logs/$(basename "$script" .sh).log
  in_root install "$script" "$log" || { tail -50 "$log"; fail "$script (log: $log)"; }
done
unmount_all
# 3 GB of copies: kept only when something failed, for a look inside.
rm -rf --one-file-system "$work/commands" "$work/install"
step "done"
echo "test-fresh-root: the README's commands, the plain build and the package pass on a bare Debian $codename root"
