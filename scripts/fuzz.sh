#!/usr/bin/env bash
# Fuzzes each libFuzzer target for a given time with -fork and prints, per
# target, the executions, coverage (cov: edges, ft: features), corpus size and
# findings from libFuzzer's own last status line.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   SECONDS per target (default 600);
#                                           TARGETs by name (default: all)
#   FUZZ_JOBS=N   parallel fork jobs per target (default 4)
#   BUILD_DIR=…   build folder (default build-fuzz; clang, ASan+UBSan, -O2)
#
# The corpus grows in BUILD_DIR/fuzz-corpus/<target>, seeded from
# fuzz/corpus/<target>; crashing, leaking, slow or oversized inputs land in
# BUILD_DIR/fuzz-findings/<target>. Exits 1 when any target found something.
source "$(dirname "$0")/lib/common.sh"
scripts/install-deps.sh asan >/dev/null

seconds=${1:-600}
shift || true
jobs=${FUZZ_JOBS:-4}
build=${BUILD_DIR:-build-fuzz}
mkdir -p "$build"
# Absolute: a target may change its working folder.
build=$(realpath "$build")
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVEL_BUILD_FUZZ=ON -DBUILD_TESTING=OFF -DKORVEL_BUILD_DEMO=OFF \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for path in "$build"/fuzz/fuzz_*; do [[ -x $path ]] && targets+=("$(basename "$path")"); done
fi

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
found=0
printf '%-24s %12s %8s %8s %8s %s\n' target executions cov ft corpus "oom/timeout/crash"
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$corpus" "$findings"
  [[ -d fuzz/corpus/$target ]] && cp -rn "fuzz/corpus/$target"/. "$corpus"/
  dict=()
  [[ -f fuzz/$target.dict ]] && dict=("-dict=$PWD/fuzz/$target.dict")
  status=0
  "$build/fuzz/$target" -fork="$jobs" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/" "${dict[@]}" "$corpus" >"$log" 2>&1 \
    || status=$?
  # "#2097152: cov: 1234 ft: 5678 corp: 321 exec/s 3495 oom/timeout/crash: 0/0/0 time: 600s ..."
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  read -r execs cov ft corp faults < <(awk '{
      for (i = 1; i <= NF; ++i) {
        if ($i == "cov:") c = $(i + 1); if ($i == "ft:") f = $(i + 1)
        if ($i == "corp:") p = $(i + 1); if ($i == "oom/timeout/crash:") o = $(i + 1)
      }
      n = $1; gsub(/[#:]/, "", n); print n, c, f, p, o }' <<<"${last:-#0: }")
  printf '%-24s %12s %8s %8s %8s %s\n' "$target" "${execs:-0}" "${cov:-?}" "${ft:-?}" \
    "${corp:-?}" "${faults:-?}"
  if [[ $status -ne 0 || -n $(ls -A "$findings") || ${faults:-0/0/0} != 0/0/0 ]]; then
    found=1
    echo "  findings in $findings (log: $log)"
  fi
done
exit $found
