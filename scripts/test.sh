#!/usr/bin/env bash
# Sets the machine up with what the tests need too, builds, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" --tests
bash "$here/scripts/build.sh" -DKELVORA_TESTS=ON
cd "${KELVORA_BUILD_DIR:-$here/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
