#!/usr/bin/env bash
# Fuzzes every parser of outside text: a clang build of fuzz/ with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (build-fuzz/, or $KELVORA_FUZZ_BUILD_DIR), then each target in
# turn for SECONDS (default 60) over a fresh copy of its seed corpus and kept regressions.
# A crash, a sanitizer report or a broken check keeps the input in the findings folder
# (fuzz-findings/<target>/, or $KELVORA_FUZZ_FINDINGS) and makes the script exit 1.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (targets by name: ini, rst, ...)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${KELVORA_FUZZ_BUILD_DIR:-$here/build-fuzz}
findings=${KELVORA_FUZZ_FINDINGS:-$here/fuzz-findings}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    targets+=("$n")
  done
fi

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVORA_TESTS=OFF -DKELVORA_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
summary=()
failed=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  rm -rf "$work"
  mkdir -p "$work" "$findings/$t"
  cp -r "$here/fuzz/corpus/$t/." "$work/"
  [ -d "$here/fuzz/regressions/$t" ] && cp -r "$here/fuzz/regressions/$t/." "$work/"
  log="$build/$t.log"
  echo "== $t: ${seconds}s"
  status=0
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$findings/$t/" "$work" >"$log" 2>&1 || status=$?
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  speed=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log" | tail -1)
  if [ $status -ne 0 ]; then
    failed=1
    echo "   FINDING (exit $status), input kept in $findings/$t/, log $log"
    grep -E 'ERROR|SUMMARY|check failed|runtime error' "$log" | head -5 | sed 's/^/   /'
  fi
  summary+=("$(printf '%-22s exec/s %-8s cov %-6s ft %-6s %s' "$t" "${speed:-?}" "${cov:-?}" "${ft:-?}" \
    "$([ $status -eq 0 ] && echo ok || echo FINDING)")")
done
echo
printf '%s\n' "${summary[@]}"
exit $failed
