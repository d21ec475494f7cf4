#!/usr/bin/env bash
# Installs, builds, and runs the benchmarks on generated merchant-scale data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build/bench/merchant_scale_bench "$@"
