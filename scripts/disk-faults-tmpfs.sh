#!/usr/bin/env bash
# Disk faults on a small tmpfs: the real binary updates one good map on a disk
# that is too small for the new map, too small for its stamped copy, full, or
# out of inodes, and once with its feed on a full disk. For each case it prints
# what the check said, whether the old map is byte for byte as it was, how
# many leftover files there are, and whether the next run, with the fault
# gone, brings the map up to date. Then the write in place: the map is a link
# into a map store that takes no new file (no inode left), so the new map is
# staged in the working folder and written into the old one, at every step of
# free space from none to enough. Exits 1 when a map was lost, changed or cut,
# a leftover stayed, or the next run did not recover.
#
#   scripts/disk-faults-tmpfs.sh          (root only: it mounts tmpfs folders)
#   BUILD_DIR=build/test
#
# Without root, or where mounting is not permitted, it says so and exits 0.
source "$(dirname "$0")/lib/common.sh"
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: mounting a tmpfs needs root"
  exit 0
fi
build=${BUILD_DIR:-build/test}
build_campaign "$build" korvel-tessaly flaky_map_server map_audit
binary=$(realpath "$build/korvel-tessaly")
campaign=$(realpath "$build/tests/campaign")

work=$(mktemp -d)
disk=$work/disk
mkdir -p "$disk"
cleanup() {
  rm -f "$work/port"
  wait
  mountpoint -q "$disk" && umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k tmpfs "$disk" 2>"$work/mount.err"; then
  echo "skipped: mount -t tmpfs is not permitted here ($(cat "$work/mount.err"))"
  exit 0
fi
umount "$disk"

servers=0
start_server() {  # BYTES
  rm -f "$work/port"
  wait
  # Each server's feed starts above the last one's, so its map is always newer.
  servers=$((servers + 1))
  "$campaign/flaky_map_server" --maps 1 --bytes "$1" --seconds 600 --port-file "$work/port" \
    --first-version $((servers * 1000)) >/dev/null 2>&1 &
  port=$(port_in "$work/port")
}

run_check() {  # WORKING-FOLDER: prints the check's lines
  echo "<config><url>http://127.0.0.1:$port/feed.xml?k=1</url><savepath>$disk/maps</savepath>" \
    "<frequency>0</frequency></config>" >"$1/config.xml"
  (cd "$1" && "$binary" </dev/null) | sed -n -E '/^(Checking RSS feed|Cannot write)/,$p' | grep -v '^$' || true
}

# Fills the disk with files of one block each until nothing more fits.
fill_disk() {
  local i=0
  while dd if=/dev/zero of="$disk/filler.$i" bs=4k count=1 2>/dev/null; do i=$((i + 1)); done
  # Inodes are gone too when the last file could not even be created.
  return 0
}

failed=0
printf '%-26s | %-46s | %-9s | %-9s | %s\n' case "what the check said" "old map" leftovers \
  "next run"
disk_case() {  # NAME MOUNT-OPTIONS NEW-MAP-BYTES FAULT(none|fill|inodes) FEED-ON-DISK(0|1)
  local name=$1 options=$2 bytes=$3 fault=$4 feedOnDisk=$5
  mount -t tmpfs -o "$options" tmpfs "$disk"
  mkdir -p "$disk/maps" "$disk/run" "$work/run"
  local run=$work/run
  ((feedOnDisk)) && run=$disk/run
  # The good map, version 1, stamped.
  start_server 20000
  run_check "$run" >/dev/null
  cp "$disk/maps/map-000.xml" "$work/old.xml"
  # The feed of the first run would leave room for the next one.
  ((feedOnDisk)) && rm "$run/autoupdate.xml"
  case $fault in
    fill | inodes) fill_disk ;;
  esac
  start_server "$bytes"
  local said
  # "Failed: <reason>", "Done", "feed Failed: <reason>" or the start-up message.
  said=$(run_check "$run" | tr '\n' ' ' | sed -E \
    -e 's/^Checking RSS feed\.\.\. (Failed )?Error downloading RSS feed: /feed Failed: /' \
    -e 's/^Checking RSS feed\.\.\. +//; s/^.*\.\.\. (Failed|Done)/\1/; s/ Error downloading [^:]*:/:/' \
    -e 's/^(Cannot write to the save directory).*/\1 (start-up)/; s/ +$//')
  local unchanged=changed
  cmp -s "$work/old.xml" "$disk/maps/map-000.xml" && unchanged=unchanged
  local leftovers
  leftovers=$(find "$disk/maps" "$run" -mindepth 1 ! -name map-000.xml ! -name config.xml \
    ! -name autoupdate.xml | wc -l)
  # The fault goes away: the filler is removed, the map is one that fits.
  rm -f "$disk"/filler.*
  start_server 20000
  run_check "$run" >/dev/null
  local next
  next=$("$campaign/map_audit" "$disk/maps" | tail -1)
  [[ $next == "complete 1 broken 0 leftovers 0" ]] && next=recovered
  printf '%-26s | %-46s | %-9s | %-9s | %s\n' "$name" "$said" "$unchanged" "$leftovers" "$next"
  [[ $unchanged == unchanged && $leftovers == 0 && $next == recovered ]] || failed=1
  rm -rf "$work/run"
  umount "$disk"
}

disk_case "map larger than the disk" size=512k 800000 none 0
disk_case "stamped copy does not fit" size=512k 300000 none 0
disk_case "disk full" size=512k 20000 fill 0
# No inode left: the start-up probe of the save folder already refuses it.
disk_case "no inode left" size=512k,nr_inodes=16 20000 inodes 0
disk_case "feed on a full disk" size=512k 20000 fill 1

# The map store on the small disk, the save folder (a link to the map in the
# store) and the working folder elsewhere. The old map has 20,000 bytes, five
# pages; the new one 30,000, eight: it fits from 12 KB free on. A step either
# fails with the old map byte for byte or installs the whole new one.
echo
printf '%-26s | %-46s | %-9s | %-9s | %s\n' "in place, free space" "what the check said" "old map" \
  leftovers "next run"
inplace_case() {  # FREE-KB
  local free=$1
  mount -t tmpfs -o size=512k,nr_inodes=400 tmpfs "$disk"
  mkdir -p "$disk/store" "$work/maps" "$work/run"
  ln -s "$disk/store/map-000.xml" "$work/maps/map-000.xml"
  local saved=$disk
  disk=$work  # run_check's save folder: $disk/maps
  start_server 20000
  run_check "$work/run" >/dev/null
  cp "$saved/store/map-000.xml" "$work/old.xml"
  # Full, then the free space given back, then no inode left.
  local i=0
  while dd if=/dev/zero of="$saved/filler.$i" bs=4k count=1 2>/dev/null; do i=$((i + 1)); done
  local j
  for ((j = 0; j < free / 4; j++)); do rm -f "$saved/filler.$j"; done
  while touch "$saved/inode.$i" 2>/dev/null; do i=$((i + 1)); done
  start_server 30000
  local said
  said=$(run_check "$work/run" | tr '\n' ' ' | sed -E \
    -e 's/^Checking RSS feed\.\.\. +//; s/^.*\.\.\. (Failed|Done)/\1/; s/ Error downloading [^:]*:/:/' \
    -e 's/ +$//')
  local state=changed
  cmp -s "$work/old.xml" "$saved/store/map-000.xml" && state=unchanged
  if [[ $state == changed ]]; then
    # Changed is right only when it is now the whole new map.
    state=cut
    [[ $("$campaign/map_audit" "$saved/store" | tail -1) == "complete 1 broken 0 leftovers 0" &&
       $said == Done ]] && state=new
  fi
  local leftovers
  leftovers=$(find "$saved/store" "$work/run" -mindepth 1 ! -name map-000.xml ! -name config.xml \
    ! -name autoupdate.xml | wc -l)
  rm -f "$saved"/filler.* "$saved"/inode.*
  start_server 20000
  run_check "$work/run" >/dev/null
  local next
  next=$("$campaign/map_audit" "$saved/store" | tail -1)
  [[ $next == "complete 1 broken 0 leftovers 0" ]] && next=recovered
  printf '%-26s | %-46s | %-9s | %-9s | %s\n' "$free KB" "$said" "$state" "$leftovers" "$next"
  [[ ($state == unchanged && $said != Done) || $state == new ]] || failed=1
  [[ $leftovers == 0 && $next == recovered ]] || failed=1
  disk=$saved
  rm -rf "$work/run" "$work/maps"
  umount "$disk"
}
for free in 0 4 8 12 16 20 24 28 32 40; do inplace_case "$free"; done
exit $failed
