#!/usr/bin/env bash
# A soak of one updater process: CHECKS feed checks against a local feed that
# answers every third request badly (500, 404, an error page, an empty body, a
# body cut short, truncated XML and a stall, in turn), sampling the process's
# resident memory and open files. Both must stay flat: the script fails when
# memory grows by more than RSS_SLACK_KB between the first sample and the last,
# or the open files vary at all.
#
#   scripts/soak-checks.sh [CHECKS]        default 10000
#   MAPS=3 MAP_BYTES=20000 FAIL_EVERY=3 SAMPLE_EVERY=500 RSS_SLACK_KB=1024
#   BUILD_DIR=build/test
#
# The binary's main loop checks once a minute at best, so a soak of the binary
# itself would take a week: tests/campaign/soak_checks drives one FeedUpdater
# with an injected clock instead (see its header).
source "$(dirname "$0")/lib/common.sh"
checks=${1:-10000}
build=${BUILD_DIR:-build/test}
build_campaign "$build" flaky_map_server soak_checks map_audit
campaign=$(realpath "$build/tests/campaign")

work=$(mktemp -d)
cleanup() { rm -f "$work/port"; wait; rm -rf "$work"; }
trap cleanup EXIT
"$campaign/flaky_map_server" --maps "${MAPS:-3}" --bytes "${MAP_BYTES:-20000}" \
  --fail-every "${FAIL_EVERY:-3}" --seconds 3600 --port-file "$work/port" \
  >/dev/null 2>"$work/server.log" &
port=$(port_in "$work/port")

"$campaign/soak_checks" --url "http://127.0.0.1:$port/feed.xml?k=1" --work "$work/soak" \
  --checks "$checks" --sample-every "${SAMPLE_EVERY:-500}" | tee "$work/soak.log"
rm -f "$work/port"
wait
cat "$work/server.log"
echo "save folder: $("$campaign/map_audit" "$work/soak/maps" | tail -1)"

# "rss_kb from check 500 to 10000: 16628 -> 16640 (max 16640); open files 6..6"
read -r first last low high < <(sed -nE \
  's/^rss_kb from check [0-9]+ to [0-9]+: (-?[0-9]+) -> ([0-9]+) .*open files ([0-9]+)\.\.([0-9]+)$/\1 \2 \3 \4/p' \
  "$work/soak.log")
growth=$((last - first))
echo "resident memory grew ${growth} KB; open files ${low}..${high}"
((growth <= ${RSS_SLACK_KB:-1024} && low == high))
