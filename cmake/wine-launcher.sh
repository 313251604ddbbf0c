#!/usr/bin/env bash
# Runs one Windows test program under Wine for CTest (the cross build's
# emulator): wine-launcher.sh WINE PROGRAM ARGUMENTS...
# A test program always prints GoogleTest's first line before anything else.
# A run that failed without it never got as far as the program: Wine's own
# start-up failed (a wine server going away between two client starts, a
# loader dying at once). Such a start, and only such a start, is tried again,
# up to three times, and recorded in WINE_LAUNCH_LOG (if set), so a test
# never fails for Wine's plumbing and the plumbing's failures stay visible.
set -uo pipefail
wine=$1
shift
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
  # Through a pipe, as CTest hands it to the program: only a copy is kept.
  "$wine" "$@" 2>&1 | tee "$output"
  status=${PIPESTATUS[0]}
  if ((status == 0)) || grep -q '^Running main() from' "$output"; then
    exit "$status"
  fi
  if [[ -n ${WINE_LAUNCH_LOG:-} ]]; then
    printf '%s: exit %s before the program started (attempt %s): %s: %s\n' \
      "$(date -u +%H:%M:%S)" "$status" "$attempt" "$*" \
      "$(head -c 300 "$output" | tr '\n' ' ')" >>"$WINE_LAUNCH_LOG"
  fi
  echo "wine-launcher: Wine ended with $status before the program started; starting it again" >&2
done
exit "$status"
