#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all. Prints one line per figure:
#   BENCH <name> value=<number> <unit> baseline=<number> <unit> ratio=<value/baseline>
# The build's output and the libraries' own tables go to build-bench/build.log and bench.log.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
bash "$here/scripts/setup.sh" --tests >/dev/null
mkdir -p "$build"
KELVORA_BUILD_DIR=$build bash "$here/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DKELVORA_BENCH=ON -DKELVORA_TESTS=OFF \
  >"$build/build.log" 2>&1 || { tail -n 30 "$build/build.log" >&2; exit 1; }
: >"$build/bench.log"
status=0
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  QT_QPA_PLATFORM=offscreen "$program" 2>>"$build/bench.log" || status=1
done
exit $status
