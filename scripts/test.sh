#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/check-format.sh
bash scripts/check-layers.sh
cd build
ctest --output-on-failure -j "$(nproc)"
# No test may lean on another's leftovers or on running once: each program again, shuffled,
# three times over.
for program in tests/*_tests; do
  echo "== $program, shuffled, three times"
  QT_QPA_PLATFORM=offscreen "$program" --gtest_shuffle --gtest_repeat=3 --gtest_brief=1
done
