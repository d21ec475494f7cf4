#!/usr/bin/env bash
# The benchmarks against a distant service: the demo with a link's latency and bandwidth, over
# TLS, and behind nghttpx for HTTP/2 (installed here: Debian's nghttp2-proxy). Short runs by
# default; the options after the script's own go to both benchmarks' defaults below.
#   bash scripts/bench-far.sh [--latency-ms N] [--bandwidth-mbit N] [--items N] [--pictures N]
#                             [--bursts N,N] [--http2-only | --http1-only]
set -euo pipefail
cd "$(dirname "$0")/.."

latency=50
bandwidth=100
items=20000
pictures=2000
bursts=2000
protocols=(http1 http2)
while [ $# -gt 0 ]; do
  case "$1" in
    --latency-ms) latency=$2; shift 2 ;;
    --bandwidth-mbit) bandwidth=$2; shift 2 ;;
    --items) items=$2; shift 2 ;;
    --pictures) pictures=$2; shift 2 ;;
    --bursts) bursts=$2; shift 2 ;;
    --http2-only) protocols=(http2); shift ;;
    --http1-only) protocols=(http1); shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

if ! command -v nghttpx >/dev/null 2>&1 && [ ! -x /usr/sbin/nghttpx ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends nghttp2-proxy
fi

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILTRA_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target first_day_bench afternoon_bench >/dev/null
link=(--latency-ms "$latency" --bandwidth-mbit "$bandwidth" --tls)
for protocol in "${protocols[@]}"; do
  extra=()
  [ "$protocol" = http2 ] && extra=(--http2)
  echo "== first day, $protocol, ${link[*]} ${extra[*]}"
  build/bench/first_day_bench --items "$items" --pictures "$pictures" "${link[@]}" "${extra[@]}" || true
  echo "== afternoon, $protocol, ${link[*]} ${extra[*]}"
  build/bench/afternoon_bench --items "$items" --bursts "$bursts" "${link[@]}" "${extra[@]}" || true
done
